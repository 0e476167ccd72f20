// The batch's whole view, span and values: each file the single run's bytes,
// skipped when stamped the same, drawn again when its samples change.
#include "whole_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int occurrences(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

// A batch with the whole view, a span and the values: each PNG and NPY the
// single run's bytes, the report naming the NPY; run again with
// --skip-existing every file is skipped, and with another span those whose
// samples it changes are drawn again.
TEST(WholeBatch, TheSingleRunsBytes)
{
    std::string dir = temp_dir() + "/batch";
    ASSERT_TRUE(fresh_dir(dir));
    const std::vector<std::string> names = {"a.voc", "b.voc", "c.voc"};
    write_file(dir + "/a.voc", voc_type1(TC_10000, bursts(150000, 10000, {70000}, 500)));
    write_file(dir + "/b.voc", voc_type1(TC_8000, noise(30000, 4)));
    write_file(dir + "/c.voc", voc_type1(TC_10000, noise(4000, 5))); // 0.4 s: the span begins after it
    const std::vector<std::string> view = {"/N", "--whole", "--from", "0:00.5", "--to", "12.5"};
    std::vector<std::string> args = {"--batch", "-j", "3", "--out", "{dir}/{stem}.png", "--npy", "{dir}/{stem}.npy"};
    args.insert(args.end(), view.begin(), view.end());
    for (const std::string &n : names)
        args.push_back(dir + "/" + n);
    RunResult batch = run_quentar(args, "", "");
    EXPECT_EQ(batch.status, 1) << batch.err; // c.voc failed
    for (const std::string n : {"a", "b"}) {
        SCOPED_TRACE(n);
        std::string single_png = dir + "/" + n + "-single.png", single_npy = dir + "/" + n + "-single.npy";
        std::vector<std::string> single = {dir + "/" + n + ".voc", "--npy", single_npy};
        single.insert(single.end(), view.begin(), view.end());
        RunResult run = run_quentar(single, "", "png:" + single_png);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir + "/" + n + ".png"), read_file(single_png));
        EXPECT_EQ(read_file(dir + "/" + n + ".npy"), read_file(single_npy));
        // (the folder as JSON writes it: on Windows its backslashes doubled)
        EXPECT_NE(batch.out.find("/" + n + ".png\", \"npy\": \""), std::string::npos) << batch.out;
        EXPECT_NE(batch.out.find("/" + n + ".npy\", \"status\": \"ok\""), std::string::npos) << batch.out;
    }
    EXPECT_NE(batch.out.find("\"status\": \"error\", \"error\": \"The span starts at or after the end: the sound is "
                             "0.400 s long\""),
              std::string::npos)
        << batch.out;
    args.insert(args.begin() + 1, "--skip-existing");
    RunResult again = run_quentar(args, "", "");
    EXPECT_EQ(occurrences(again.out, "\"status\": \"skipped\""), 2) << again.out;
    args.pop_back(); // c.voc
    args[args.size() - 3] = "12.6"; // --to: a.voc's span grows, b.voc (3.75 s) keeps all its samples
    RunResult other = run_quentar(args, "", "");
    EXPECT_NE(other.out.find("a.npy\", \"status\": \"ok\""), std::string::npos) << other.out;
    EXPECT_NE(other.out.find("b.npy\", \"status\": \"skipped\""), std::string::npos) << other.out;
    // A wrong value is refused before any file.
    RunResult refused = run_quentar({"--batch", "--from", "1:2", dir + "/a.voc"}, "", "");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("usage: quentar --batch"), std::string::npos) << refused.err;
}

} // namespace
