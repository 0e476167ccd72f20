// The batch mode's run: the command line, the plan of inputs and outputs,
// the threads that draw the files (each with a screen of its own), and the
// report written in the order of the inputs as the files are done.
#include "control/batch.h"

#include "control/batch_file.h"
#include "control/batch_plan.h"
#include "control/batch_report.h"
#include "control/command_line.h"
#include "control/failure.h"
#include "control/view_options.h"
#include "platform/system/batch_system.h"
#include "platform/system/error_text.h"
#include "platform/system/start.h"
#include "platform/system/streams.h"
#include "shared/settings.h"
#include "sound/ordered_work.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char USAGE[] = "usage: quentar --batch [--out TEMPLATE] [--jobs N] [--skip-existing] [--null] "
                     "[--shard K/N] [--whole] [--from S] [--to T] [--npy TEMPLATE] [switches] FILE... "
                     "(FILE - : the names on standard input)\n";
const int PROGRESS_EVERY_MS = 200; // the progress line is rewritten this often

struct Options {
    std::string output_template = "{dir}/{stem}.png";
    long jobs = 0; // 0: one a core
    bool skip_existing = false;
    bool nul_separated = false;
    long shard = 0, shards = 1;
    std::vector<std::string> files;
    Settings settings; // the switches
    ViewOptions view;  // --whole, --from, --to, --npy, the readable view's options
    std::string not_readable; // the first switch that the readable view does not take
};

// Prints why the command line is refused and the usage line: status 2.
int refused(const std::string &why)
{
    fprintf(message_stream(), "quentar: %s\n%s", why.c_str(), USAGE);
    return 2;
}

bool positive_number(const char *text, long &value)
{
    char *end = nullptr;
    value = strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 1 && value <= 4096;
}

// The value of the option at argv[i] ("--out T", "--out=T", "-j4"), or null.
const char *option_value(int argc, char **argv, int &i, const char *long_name, const char *short_name)
{
    const char *a = argv[i];
    size_t n = strlen(long_name);
    if (strcmp(a, long_name) == 0 || (short_name && strcmp(a, short_name) == 0))
        return i + 1 < argc ? argv[++i] : "";
    if (strncmp(a, long_name, n) == 0 && a[n] == '=')
        return a + n + 1;
    if (short_name && strncmp(a, short_name, strlen(short_name)) == 0)
        return a + strlen(short_name);
    return nullptr;
}

// Whether ARGUMENT is a switch rather than a file: "/", a letter, and no
// other "/" or "." ("/R30" is one, "/tmp/a.voc" and "/a.voc" are files).
bool is_switch(const char *argument)
{
    return argument[0] == '/' && isalpha((unsigned char)argument[1]) && !strchr(argument + 1, '/') &&
           !strchr(argument, '.');
}

// Reads --shard's VALUE, "K/N" or "slurm" (from the job array's task), into
// O; "" or why it is refused.
std::string read_shard(const char *value, Options &o)
{
    if (strcmp(value, "slurm") == 0) {
        std::string why = slurm_shard(environment, o.shard, o.shards);
        return why.empty() ? why : "--shard slurm: " + why;
    }
    if (!parse_shard(value, o.shard, o.shards))
        return std::string("--shard takes K/N with 0 <= K < N, or slurm, not \"") + value + "\"";
    return "";
}

// Reads the options, the switches and the files; 0, or the refused status.
int read_command_line(int argc, char **argv, Options &o)
{
    bool accepted = true, files_only = false;
    for (int i = 2; i < argc; i++) {
        const char *a = argv[i];
        const char *value = nullptr;
        std::string wrong;
        int view_option = files_only ? 0 : read_view_option(argc, argv, i, o.view, wrong);
        if (view_option < 0)
            return refused(wrong);
        if (view_option > 0) {
            std::string bad;
            if (!o.view.npy.empty() && !template_valid(o.view.npy, bad))
                return refused("--npy: no field " + bad + " (there are {dir}, {stem} and {name})");
        } else if (files_only || a[0] != '-' || strcmp(a, "-") == 0) {
            if (is_switch(a) && !files_only) {
                if ((a[1] == 'P' || a[1] == 'p') && a[2] == '\0')
                    return refused("/P has no page to show in a batch");
                if (!readable_takes(a) && o.not_readable.empty())
                    o.not_readable = a;
                accepted = parse(a, o.settings) && accepted;
            } else {
                o.files.push_back(a);
            }
        } else if (strcmp(a, "--") == 0) {
            files_only = true;
        } else if (strcmp(a, "--skip-existing") == 0) {
            o.skip_existing = true;
        } else if (strcmp(a, "--null") == 0) {
            o.nul_separated = true;
        } else if ((value = option_value(argc, argv, i, "--out", nullptr))) {
            std::string bad;
            if (!*value || !template_valid(value, bad))
                return refused(*value ? "--out: no field " + bad + " (there are {dir}, {stem} and {name})"
                                      : "--out needs a template");
            o.output_template = value;
        } else if ((value = option_value(argc, argv, i, "--jobs", "-j"))) {
            if (!positive_number(value, o.jobs))
                return refused(std::string("--jobs takes a number from 1 to 4096, not \"") + value + "\"");
        } else if ((value = option_value(argc, argv, i, "--shard", nullptr))) {
            std::string why = read_shard(value, o);
            if (!why.empty())
                return refused(why);
        } else {
            return refused(std::string("unknown option ") + a);
        }
    }
    fflush(stdout); // what parse said of a rejected switch, on standard error
    if (!accepted)
        return refused("a switch was rejected");
    std::string why;
    if (!view_options_valid(o.view, why))
        return refused(why);
    if (!o.view.output.empty())
        return refused("-o and --output write one picture: a batch's pictures go where --out says");
    if (o.view.readable.on && !o.not_readable.empty())
        return refused(o.not_readable + " does not apply to the readable view");
    if (o.files.empty())
        return refused("no FILE");
    return 0;
}

// The inputs: the files, or the names on standard input when the only FILE is "-".
bool read_inputs(const Options &o, std::vector<std::string> &inputs)
{
    if (o.files.size() != 1 || o.files[0] != "-") {
        inputs = o.files;
        return true;
    }
    std::string text;
    int error = read_standard_input(text);
    if (error != 0)
        return false;
    inputs = split_names(text, o.nul_separated);
    return true;
}

// The work shared by the threads and the report.
struct Batch {
    std::vector<std::string> read_names, outputs;
    std::vector<FileReport> reports;
    std::vector<char> done;
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    size_t awaited = 0; // the input whose end the report waits for (woken for that one alone)
    bool skip_existing = false;
    Settings settings; // settled before any thread starts, read-only after
    ViewOptions view;
    bool report_lost = false; // standard output took no more of the report
};

// One thread of the batch: files drawn one after another on its own screen.
void work(Batch &b)
{
    BatchWorker worker;
    start_batch_worker(worker);
    for (;;) {
        size_t i = b.next++;
        if (i >= b.reports.size() || stop_status() != 0)
            break;
        if (b.reports[i].error.empty()) // not taken by an earlier input's output
            draw_batch_file(worker, b.settings, b.view, b.read_names[i], b.outputs[i], b.skip_existing,
                            b.reports[i]);
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(b.lock);
            b.done[i] = 1;
            wake = i == b.awaited || stop_status() != 0;
        }
        if (wake)
            b.finished.notify_one();
    }
    finish_batch_worker(worker);
}

// The first input from FROM on that is not done yet, B's lock held.
size_t done_until(const Batch &b, size_t from)
{
    while (from < b.done.size() && b.done[from])
        from++;
    return from;
}

// Writes the lines of the files from WRITTEN to READY - 1, which are done;
// the count written in all, and the failures among them added to FAILURES.
// A report that cannot be written any more stops the batch as SIGTERM
// does, with status 1 and the reason on standard error.
size_t write_done(Batch &b, size_t written, size_t ready, long &failures)
{
    std::string error;
    int number = 0;
    for (; !b.report_lost && written < ready; written++) {
        failures += b.reports[written].status == FILE_ERROR;
        std::string line = report_line(b.reports[written]);
        if (!write_aside(reinterpret_cast<const uint8_t *>(line.data()), line.size(), error, &number)) {
            b.report_lost = true;
            request_stop(print_failure(FAIL_OUTPUT_WRITE, 0, error_text(number).c_str()));
        }
    }
    return written;
}

// Writes the report's lines in order as their files are done, and the
// progress line on a terminal, until every file is done or a stop request
// has let the threads end; the count of lines written.
size_t report(Batch &b, std::vector<std::thread> &threads)
{
    size_t written = 0, total = b.reports.size();
    long failures = 0;
    bool progress = error_is_terminal();
    auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(b.lock);
    for (;;) {
        // The lines are written with the lock let go, so that no thread
        // waits for them to finish its file; those files' reports are
        // no thread's any more.
        size_t ready = done_until(b, written);
        if (ready > written && !b.report_lost) {
            hold.unlock();
            written = write_done(b, written, ready, failures);
            hold.lock();
            continue;
        }
        if (written == total)
            break;
        if (stop_status() != 0) { // the files begun are finished, and no other is begun
            hold.unlock();
            for (std::thread &t : threads)
                t.join();
            threads.clear();
            hold.lock();
            written = write_done(b, written, done_until(b, written), failures);
            break;
        }
        if (progress) {
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            fprintf(message_stream(), "\r%s\033[K", progress_text(long(written), long(total), failures, elapsed).c_str());
        }
        b.awaited = written;
        b.finished.wait_for(hold, std::chrono::milliseconds(PROGRESS_EVERY_MS));
    }
    if (progress)
        fputs("\r\033[K", message_stream());
    return written;
}

// Fills B from the inputs of this shard: names, outputs, and the error of
// an output that an earlier input (of any shard) takes, or that is an input.
void plan(const Options &o, const std::vector<std::string> &inputs, Batch &b)
{
    // A name is read as it is given (find gives names without an
    // extension): the single run's ".voc" is not added.
    std::vector<std::string> pictures, values;
    for (const std::string &input : inputs) {
        pictures.push_back(plain_path(expand_template(o.output_template, input)));
        values.push_back(o.view.npy.empty() ? "" : plain_path(expand_template(o.view.npy, input)));
    }
    std::vector<std::string> conflicts = output_conflicts(inputs, pictures, values);
    for (size_t p = 0; p < inputs.size(); p++) {
        if (long(p % size_t(o.shards)) != o.shard)
            continue;
        FileReport r;
        r.index = p;
        r.in = inputs[p];
        r.out = pictures[p];
        r.npy = values[p];
        r.error = conflicts[p];
        for (const std::string &output : {values[p], pictures[p]})
            if (standard_stream_named(output.c_str()) == 1)
                r.error = output + ": standard output takes the batch's report";
        b.reports.push_back(r);
        b.read_names.push_back(inputs[p]);
        b.outputs.push_back(pictures[p]);
    }
    b.done.assign(b.reports.size(), 0);
    b.skip_existing = o.skip_existing;
    b.settings = o.settings;
    b.view = o.view;
}

// Why templates that name one file for every input are refused, or "":
// standard output, which the report takes; a picture or values template
// without a field for more than one input; the two templates one.
std::string one_file_for_every_input(const Options &o, size_t inputs)
{
    for (const std::string &t : {o.output_template, o.view.npy})
        if (standard_stream_named(plain_path(t).c_str()) == 1)
            return (t == o.view.npy ? "--npy " : "--out ") + t + ": standard output takes the batch's report";
    if (inputs > 1 && !template_has_field(o.output_template))
        return "--out " + o.output_template + " names one file for every input (give it {dir}, {stem} or {name})";
    if (inputs > 1 && !o.view.npy.empty() && !template_has_field(o.view.npy))
        return "--npy " + o.view.npy + " names one file for every input (give it {dir}, {stem} or {name})";
    if (!o.view.npy.empty() && plain_path(o.view.npy) == plain_path(o.output_template))
        return "--npy names the picture's file (--out) for every input";
    return "";
}

} // namespace

int run_batch(int argc, char **argv)
{
    set_output_aside(); // standard output is the report's alone
    Options o;
    if (int status = read_command_line(argc, argv, o))
        return status;
    settle_settings(o.settings);
    std::vector<std::string> inputs;
    if (!read_inputs(o, inputs))
        return refused("cannot read the names on standard input");
    std::string why = one_file_for_every_input(o, inputs.size());
    if (!why.empty())
        return refused(why);
    Batch b;
    plan(o, inputs, b);
    size_t jobs = size_t(o.jobs > 0 ? o.jobs : processor_count());
    // The processors shared among the files drawn at once, for each one's whole view.
    b.view.threads = whole_threads(environment("QUENTAR_THREADS"), processor_count(),
                                   int(std::min(jobs, std::max<size_t>(b.reports.size(), 1))), why);
    if (!why.empty())
        return refused(why);
    watch_mapped_file();
    catch_stop_requests();
    // As many of the jobs as the system starts threads for; with none, this
    // thread draws every file, then reports.
    std::vector<std::thread> threads;
    start_threads(int(std::min(jobs, b.reports.size())), [&b](int) { work(b); }, threads);
    if (threads.empty())
        work(b);
    size_t written = report(b, threads);
    for (std::thread &t : threads)
        t.join();
    if (stop_status() != 0)
        return stop_status();
    for (size_t i = 0; i < written; i++)
        if (b.reports[i].status == FILE_ERROR)
            return 1;
    return 0;
}

