// The batch's names: split from standard input, expanded from the output
// template, compared for collisions; the shard read from its numbers.
// Folders end at the system's separators ("/", and on Windows "\\" too).
#include "control/batch_plan.h"

#include "platform/system/batch_system.h"
#include "platform/system/file_identity.h"
#include "platform/system/streams.h"

#include <climits>
#include <cstring>
#include <map>

namespace {

// The template's fields, each with the part of the input's name it stands for.
enum Field { DIR, STEM, NAME };
struct FieldName {
    const char *text;
    Field field;
};
const FieldName FIELDS[] = {
    {"{dir}", DIR},   // the folder, "." when the name has none
    {"{stem}", STEM}, // the last part without its last extension
    {"{name}", NAME}, // the last part
};

bool is_separator(char c)
{
    return c != '\0' && strchr(FOLDER_SEPARATORS, c);
}

// The part of PATH after its last separator.
std::string last_part(const std::string &path)
{
    size_t slash = path.find_last_of(FOLDER_SEPARATORS);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder that PATH is in: "." for a name without one; a root ("/",
// "C:\\") is its own.
std::string folder_of(const std::string &path)
{
    size_t slash = path.find_last_of(FOLDER_SEPARATORS);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0 || path[slash - 1] == ':')
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string field_value(Field field, const std::string &name)
{
    size_t slash = name.find_last_of(FOLDER_SEPARATORS);
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (field == DIR)
        return slash == std::string::npos ? "." : slash == 0 ? "" : name.substr(0, slash);
    if (field == NAME)
        return last;
    size_t dot = last.rfind('.');
    return dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
}

// The field that begins at AT in TEMPLATE, or null.
const FieldName *field_at(const std::string &output_template, size_t at)
{
    for (const FieldName &f : FIELDS)
        if (output_template.compare(at, std::string(f.text).size(), f.text) == 0)
            return &f;
    return nullptr;
}

// The whole number in the LENGTH bytes at TEXT: at least one decimal digit,
// nothing else, and no more than a long holds.
bool whole_number(const char *text, size_t length, long &value)
{
    value = 0;
    for (size_t i = 0; i < length; i++) {
        int digit = text[i] - '0';
        if (digit < 0 || digit > 9 || value > (LONG_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return length > 0;
}

} // namespace

std::vector<std::string> split_names(const std::string &text, bool nul_separated)
{
    std::vector<std::string> names;
    char end = nul_separated ? '\0' : '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find(end, start);
        if (stop == std::string::npos)
            stop = text.size();
        if (stop > start)
            names.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return names;
}

bool template_valid(const std::string &output_template, std::string &bad)
{
    for (size_t at = output_template.find('{'); at != std::string::npos; at = output_template.find('{', at + 1)) {
        if (!field_at(output_template, at)) {
            size_t close = output_template.find('}', at);
            bad = output_template.substr(at, close == std::string::npos ? std::string::npos : close - at + 1);
            return false;
        }
    }
    return true;
}

bool template_has_field(const std::string &output_template)
{
    for (size_t at = output_template.find('{'); at != std::string::npos; at = output_template.find('{', at + 1))
        if (field_at(output_template, at))
            return true;
    return false;
}

std::string expand_template(const std::string &output_template, const std::string &name)
{
    std::string out;
    for (size_t at = 0; at < output_template.size();) {
        const FieldName *f = output_template[at] == '{' ? field_at(output_template, at) : nullptr;
        if (f) {
            out += field_value(f->field, name);
            at += std::string(f->text).size();
        } else {
            out += output_template[at++];
        }
    }
    return out;
}

std::string plain_path(const std::string &path)
{
    std::string out;
    for (size_t at = 0; at < path.size(); at++) {
        bool after_separator = out.empty() || is_separator(out.back());
        if (is_separator(path[at]) && at > 1 && after_separator)
            continue; // a doubled separator (a leading pair stays: a network path on Windows)
        bool device = at == 2 && is_separator(path[0]) && is_separator(path[1]);
        if (path[at] == '.' && after_separator && !device && at + 1 < path.size() && is_separator(path[at + 1])) {
            at++; // a "." folder, but the "\\.\" of a Windows device
            continue;
        }
        out += path[at];
    }
    return out;
}

namespace {

// The folders' identities asked of the system so far, by spelling: the
// outputs of a batch share their folders.
using KnownFolders = std::map<std::string, std::string>;

std::string known_identity(const std::string &folder, KnownFolders &known)
{
    auto found = known.find(folder);
    if (found == known.end())
        found = known.emplace(folder, folder_identity(folder)).first;
    return found->second;
}

// What names the file PATH however spelled: the standard stream it names,
// or the identity of the deepest folder of PATH that exists, then the parts
// below it as compared there.
std::string output_identity(const std::string &path, KnownFolders &known)
{
    if (int stream = standard_stream_named(path.c_str()))
        return "standard stream " + std::to_string(stream);
    std::vector<std::string> below = {last_part(path)};
    std::string folder = folder_of(path);
    while (known_identity(folder, known).empty() && folder != folder_of(folder)) {
        below.insert(below.begin(), last_part(folder));
        folder = folder_of(folder);
    }
    // The folders below are made when the picture is written, so that a
    // ".." among them goes back one; a ".." beyond them leaves the folder.
    std::vector<std::string> parts;
    for (const std::string &part : below) {
        if (part == "." || part.empty())
            continue;
        if (part != "..")
            parts.push_back(part);
        else if (!parts.empty())
            parts.pop_back();
        else
            folder += "/..";
    }
    // A folder of PARTS that exists after all (named as "new/../old").
    while (parts.size() > 1 && !known_identity(folder + "/" + parts[0], known).empty()) {
        folder += "/" + parts[0];
        parts.erase(parts.begin());
    }
    std::string identity = known_identity(folder, known);
    if (identity.empty())
        identity = folder; // nothing of it exists: as spelled
    for (const std::string &part : parts)
        identity += "/" + name_as_compared(part);
    return identity;
}

} // namespace

std::vector<long> earlier_same_output(const std::vector<std::string> &outputs)
{
    KnownFolders known;
    std::map<std::string, long> first;
    std::vector<long> earlier(outputs.size(), -1);
    for (size_t i = 0; i < outputs.size(); i++) {
        auto placed = first.emplace(output_identity(outputs[i], known), long(i));
        if (!placed.second)
            earlier[i] = placed.first->second;
    }
    return earlier;
}

std::vector<std::string> output_conflicts(const std::vector<std::string> &inputs,
                                          const std::vector<std::string> &pictures,
                                          const std::vector<std::string> &values)
{
    // Every output in one list, each picture followed by its values.
    std::vector<std::string> outputs;
    std::vector<size_t> owner;
    for (size_t i = 0; i < pictures.size(); i++) {
        for (const std::string &output : {pictures[i], values[i]}) {
            if (output.empty())
                continue;
            outputs.push_back(output);
            owner.push_back(i);
        }
    }
    std::map<std::string, size_t> input_files;
    for (size_t i = 0; i < inputs.size(); i++) {
        std::string identity = inputs[i] == "-" ? standard_input_identity() : file_identity(inputs[i]);
        if (!identity.empty())
            input_files.emplace(identity, i);
    }
    // The files that the user's standard output (the report) and error are, if any.
    std::map<std::string, std::string> stream_files;
    for (int stream : {2, 1}) {
        std::string identity = descriptor_identity(user_stream_descriptor(stream));
        if (!identity.empty())
            stream_files[identity] = stream == 1 ? "standard output" : "standard error";
    }
    std::vector<long> earlier = earlier_same_output(outputs);
    KnownFolders folders; // of the outputs, each asked of the system once
    std::vector<std::string> why(pictures.size());
    for (size_t k = 0; k < outputs.size(); k++) {
        std::string &reason = why[owner[k]];
        if (!reason.empty())
            continue; // the first reason of the input is its error
        // No file of the disk, or none in a folder that is not there (a new folder of outputs).
        bool none = standard_stream_named(outputs[k].c_str()) != 0 ||
                    known_identity(folder_of(outputs[k]), folders).empty();
        std::string identity = none ? "" : file_identity(outputs[k]);
        auto input = input_files.find(identity);
        auto user_stream = stream_files.find(identity);
        if (earlier[k] >= 0 && owner[size_t(earlier[k])] != owner[k])
            reason = "the same output as the earlier input " + inputs[owner[size_t(earlier[k])]];
        else if (earlier[k] >= 0)
            reason = outputs[k] + ": the picture and the values are one file";
        else if (input != input_files.end() && input->second == owner[k])
            reason = outputs[k] + ": would overwrite its input";
        else if (input != input_files.end())
            reason = outputs[k] + ": would overwrite the input " + inputs[input->second];
        else if (user_stream != stream_files.end())
            reason = outputs[k] + ": would overwrite the file of " + user_stream->second;
    }
    return why;
}

bool parse_shard(const char *text, long &k, long &n)
{
    const char *slash = strchr(text, '/');
    return slash && whole_number(text, size_t(slash - text), k) && whole_number(slash + 1, strlen(slash + 1), n) &&
           k < n;
}

std::string slurm_shard(const char *(*variable)(const char *name), long &k, long &n)
{
    enum { ID, MIN, MAX, STEP, COUNT };
    // The task's variables, in the order of the enum; each must be set.
    const char *const NAMES[] = {
        "SLURM_ARRAY_TASK_ID",    // this task's index
        "SLURM_ARRAY_TASK_MIN",   // the array's lowest index
        "SLURM_ARRAY_TASK_MAX",   // its highest
        "SLURM_ARRAY_TASK_STEP",  // the step between indexes (--array=0-30:2), 1 for a list
        "SLURM_ARRAY_TASK_COUNT", // the number of tasks
    };
    long v[5];
    for (int i = ID; i <= COUNT; i++) {
        const char *text = variable(NAMES[i]);
        if (!text)
            return std::string(NAMES[i]) + " is not set: this is not a task of a job array (sbatch --array=0-15)";
        if (!whole_number(text, strlen(text), v[i]))
            return std::string(NAMES[i]) + " is \"" + text + "\", not a number";
    }
    // Evenly spaced indexes, as a range gives them, number the tasks from 0 to COUNT - 1.
    long span = v[MAX] - v[MIN], from_min = v[ID] - v[MIN];
    if (v[STEP] < 1 || v[COUNT] < 1 || span < 0 || span % v[STEP] != 0 || span / v[STEP] != v[COUNT] - 1 ||
        from_min < 0 || from_min > span || from_min % v[STEP] != 0)
        return "the array's indexes are not a range (index " + std::to_string(v[ID]) + ", " +
               std::to_string(v[COUNT]) + " tasks from " + std::to_string(v[MIN]) + " to " +
               std::to_string(v[MAX]) + " in steps of " + std::to_string(v[STEP]) + "): give --array a range, as 0-15";
    k = from_min / v[STEP];
    n = v[COUNT];
    return "";
}
