// The batch's names: split from standard input, expanded from the output
// template, compared for collisions; the shard read from its numbers.
// Folders end at the system's separators ("/", and on Windows "\\" too).
#include "control/batch_plan.h"

#include "platform/system/batch_system.h"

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

std::string plain_path(const std::string &spelled)
{
    std::string path = spelled, out;
    for (char &c : path) // every separator spelled as "/"
        if (strchr(FOLDER_SEPARATORS, c) && c != '\0')
            c = '/';
    for (size_t at = 0; at < path.size(); at++) {
        if (path[at] == '/' && !out.empty() && out.back() == '/')
            continue; // "//"
        if (path[at] == '.' && (out.empty() || out.back() == '/') && at + 1 < path.size() && path[at + 1] == '/') {
            at++; // "./" at the start or after a slash
            continue;
        }
        out += path[at];
    }
    return out;
}

std::vector<long> earlier_same_output(const std::vector<std::string> &outputs)
{
    std::map<std::string, long> first;
    std::vector<long> earlier(outputs.size(), -1);
    for (size_t i = 0; i < outputs.size(); i++) {
        auto placed = first.emplace(plain_path(outputs[i]), long(i));
        if (!placed.second)
            earlier[i] = placed.first->second;
    }
    return earlier;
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
