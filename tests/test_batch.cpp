// The batch mode through the real binary: its pictures against single runs
// byte for byte, the output template, collisions, shards, --skip-existing,
// refused command lines, and the stamp that every PNG carries, read back
// with libpng and worked out here from the samples.
#include "shared/block_shelf.h"
#include "support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace {

std::string quentar_dir(const std::string &name)
{
    std::string dir = temp_dir() + "/" + name;
    EXPECT_TRUE(fresh_dir(dir));
    return dir;
}

// The report's lines, one string each.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the report ends in the middle of a line";
    return lines;
}

// The value of the string field KEY of a report line whose strings hold
// only plain characters (the names of these tests); "" when it is not there.
std::string field(const std::string &line, const std::string &key)
{
    std::string mark = "\"" + key + "\": \"";
    size_t at = line.find(mark);
    if (at == std::string::npos)
        return "";
    std::string value;
    for (at += mark.size(); at < line.size() && line[at] != '"'; at++) {
        if (line[at] == '\\' && at + 1 < line.size())
            at++; // \\ and \" (the names of these tests need no other escape)
        value += line[at];
    }
    return value;
}

// The value of the number field KEY of a report line, or -1 when it is not there.
long number_field(const std::string &line, const std::string &key)
{
    std::string mark = "\"" + key + "\": ";
    size_t at = line.find(mark);
    return at == std::string::npos ? -1 : strtol(line.c_str() + at + mark.size(), nullptr, 10);
}

// The text chunks of the PNG file at PATH, read by libpng, each under its
// chunk's type and keyword ("tEXt Software", "iTXt Source").
std::map<std::string, std::string> png_texts_of(const std::string &path)
{
    std::map<std::string, std::string> texts;
    FILE *file = open_file(path, "rb");
    if (!file)
        return texts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_textp text = nullptr;
        int count = png_get_text(png, info, &text, nullptr);
        for (int i = 0; i < count; i++) {
            bool itxt = text[i].compression >= PNG_ITXT_COMPRESSION_NONE;
            texts[std::string(itxt ? "iTXt " : "tEXt ") + text[i].key] =
                std::string(text[i].text, itxt ? text[i].itxt_length : text[i].text_length);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return texts;
}

std::string xxh3_128_hex(const uint8_t *bytes, size_t count)
{
    XXH128_hash_t hash = XXH3_128bits(bytes, count);
    char hex[33];
    snprintf(hex, sizeof hex, "%016llx%016llx", (unsigned long long)hash.high64, (unsigned long long)hash.low64);
    return hex;
}

std::string sound_path(const std::string &name)
{
    return std::string(QUENTAR_TEST_SOUNDS) + "/" + name;
}

// Every input of the batch, in every mode, gives the bytes that the single
// run gives, its stamp included; a bad file among them is its line's error.
TEST(Batch, PicturesAreThoseOfSingleRuns)
{
    const std::vector<std::vector<std::string>> MODES = {
        {},                    // the defaults
        {"/N", "/H"},          // narrow band, hi-res
        {"/w", "/t", "/r30"},  // lower case, wide band, /T, a range
        {"/V300", "/M"},       // rows
    };
    std::vector<std::string> inputs = {sample_path("hello.voc"), sample_path("words22k.voc"),
                                       sample_path("extended.voc"), sound_path("voc_blocks_mono.voc")};
    if (POSIX_SYSTEM) // the model's libsndfile is not in a Windows build; the program's is
        for (const char *name : {"wav_s16_mono_22k.wav", "flac_s24_stereo_44k.flac", "mp3_cbr_mono_22k.mp3"})
            inputs.push_back(sound_path(name));
    std::string bad = temp_dir() + "/bad.wav";
    write_file(bad, std::vector<uint8_t>(100, 'x'));
    inputs.push_back(bad);
    for (size_t m = 0; m < MODES.size(); m++) {
        SCOPED_TRACE("mode " + std::to_string(m));
        std::string dir = quentar_dir("modes" + std::to_string(m));
        std::vector<std::string> args = {"--batch", "--out", dir + "/{stem}.png", "-j", "3"};
        args.insert(args.end(), MODES[m].begin(), MODES[m].end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        RunResult batch = run_quentar(args, "", "");
        EXPECT_EQ(batch.status, 1) << batch.err; // the bad file
        std::vector<std::string> lines = lines_of(batch.out);
        ASSERT_EQ(lines.size(), inputs.size()) << batch.out;
        for (size_t i = 0; i < inputs.size(); i++) {
            SCOPED_TRACE(inputs[i]);
            EXPECT_EQ(field(lines[i], "in"), inputs[i]);
            EXPECT_EQ(number_field(lines[i], "index"), long(i)) << lines[i];
            if (inputs[i] == bad) {
                EXPECT_EQ(field(lines[i], "status"), "error");
                EXPECT_EQ(field(lines[i], "error"), "Unrecognized file format");
                continue;
            }
            EXPECT_EQ(field(lines[i], "status"), "ok") << lines[i];
            std::string single = dir + "/single.png";
            std::vector<std::string> single_args = {inputs[i]};
            single_args.insert(single_args.end(), MODES[m].begin(), MODES[m].end());
            RunResult run = run_quentar(single_args, "", "png:" + single);
            ASSERT_EQ(run.status, 0) << run.err;
            std::string out = field(lines[i], "out");
            EXPECT_EQ(read_file(out), read_file(single)) << out;
        }
    }
}

// The template's fields, folders made on the way, two inputs for one output
// (the second is an error, the first's picture stays), and the shards.
TEST(Batch, TemplateCollisionAndShard)
{
    std::string dir = quentar_dir("plan");
    ASSERT_TRUE(make_dir(dir + "/a") && make_dir(dir + "/b"));
    std::vector<uint8_t> hello = read_file(sample_path("hello.voc"));
    std::vector<uint8_t> sweep = read_file(sample_path("sweep.voc"));
    write_file(dir + "/a/x.voc", hello);
    write_file(dir + "/b/x.voc", sweep);
    write_file(dir + "/a/y.long.voc", sweep);
    struct Case {
        const char *what;
        std::vector<std::string> options;
        std::vector<std::string> inputs;   // under DIR
        std::vector<std::string> outputs;  // under DIR, "" for none; "!" for the collision's error
        int status;
    };
    const Case CASES[] = {
        {"the default: beside the input", {}, {"a/x.voc", "a/y.long.voc"}, {"a/x.png", "a/y.long.png"}, 0},
        {"{dir} {stem} {name} and new folders", {"--out", "@/pics/{dir}/{stem}-{name}.png"},
         {"a/x.voc", "b/x.voc"}, {"pics/@/a/x-x.voc.png", "pics/@/b/x-x.voc.png"}, 0},
        {"one output for two inputs", {"--out", "@/same/{name}.png"}, {"a/x.voc", "b/x.voc"},
         {"same/x.voc.png", "!"}, 1},
        {"the same output spelled two ways", {"--out", "@/twice/./{stem}.png"}, {"a/x.voc", "a//x.voc"},
         {"twice/x.png", "!"}, 1},
        {"shard 1 of 3: positions 1 and 4", {"--shard", "1/3", "--out", "@/s1/{stem}{dir}.png"},
         {"a/x.voc", "b/x.voc", "a/y.long.voc", "a/x.voc", "b/x.voc"}, {"", "s1/x@/b.png", "", "", "!"}, 1},
        {"shard 0 of 3: positions 0 and 3", {"--shard=0/3", "--out", "@/s0/{stem}.png"},
         {"a/x.voc", "b/y.voc", "c/z.voc", "a/y.long.voc"}, {"s0/x.png", "", "", "s0/y.long.png"}, 0},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        // A folder that begins with a drive letter cannot stand inside another path.
        if (!POSIX_SYSTEM && !c.options.empty() && c.options.back().find("{dir}") != std::string::npos)
            continue;
        std::vector<std::string> args = {"--batch", "-j2"};
        for (std::string option : c.options) {
            size_t at;
            while ((at = option.find('@')) != std::string::npos)
                option.replace(at, 1, dir);
            args.push_back(option);
        }
        for (const std::string &input : c.inputs)
            args.push_back(dir + "/" + input);
        RunResult run = run_quentar(args, "", "");
        EXPECT_EQ(run.status, c.status) << run.err;
        std::vector<std::string> lines = lines_of(run.out);
        size_t line = 0;
        for (size_t i = 0; i < c.inputs.size(); i++) {
            std::string expected = c.outputs[i];
            if (expected.empty())
                continue; // another shard's
            ASSERT_LT(line, lines.size()) << run.out;
            const std::string &l = lines[line++];
            EXPECT_EQ(field(l, "in"), dir + "/" + c.inputs[i]);
            EXPECT_EQ(number_field(l, "index"), long(i)) << l; // its place in the whole list
            if (expected == "!") {
                EXPECT_EQ(field(l, "status"), "error") << l;
                EXPECT_NE(field(l, "error").find("the same output as the earlier input"), std::string::npos) << l;
                continue;
            }
            size_t at;
            while ((at = expected.find('@')) != std::string::npos)
                expected.replace(at, 1, dir);
            std::string out = dir + "/" + expected;
            std::string source = dir + "/" + c.inputs[i];
            std::string single = dir + "/single.png";
            ASSERT_EQ(run_quentar({source}, "", "png:" + single).status, 0);
            EXPECT_EQ(read_file(field(l, "out")), read_file(single)) << l; // the report names the file made
            EXPECT_EQ(read_file(out), read_file(single)) << out;
        }
        EXPECT_EQ(line, lines.size()) << run.out;
    }
    // The collision left the first input's picture: hello's, not sweep's.
    ASSERT_EQ(run_quentar({dir + "/a/x.voc"}, "", "png:" + dir + "/single.png").status, 0);
    EXPECT_EQ(read_file(dir + "/same/x.voc.png"), read_file(dir + "/single.png"));
}

// --skip-existing leaves a picture with this run's stamp alone and draws
// one whose stamp differs: damaged, of other switches, of another sound.
// On Windows a name's folders may be spelled with "\\": {dir} and {stem}
// are split there too, and two spellings of one output are one output.
TEST(Batch, BackslashesSplitFoldersOnWindows)
{
    if (POSIX_SYSTEM)
        GTEST_SKIP() << "a backslash is a letter of a POSIX file name";
    std::string dir = temp_dir() + "\\backslash";
    ASSERT_TRUE(make_dir(dir));
    write_file(dir + "\\x.voc", read_file(sample_path("hello.voc")));
    RunResult run = run_quentar({"--batch", dir + "\\x.voc", dir + "/x.voc"}, "", "");
    EXPECT_EQ(run.status, 1) << run.err; // the second spelling is a collision
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(field(lines[0], "status"), "ok") << lines[0];
    EXPECT_EQ(field(lines[0], "out"), dir + "/x.png") << lines[0]; // the default {dir}/{stem}.png
    EXPECT_TRUE(file_exists(dir + "\\x.png"));
    EXPECT_EQ(field(lines[1], "status"), "error") << lines[1];
}

TEST(Batch, SkipExisting)
{
    std::string dir = quentar_dir("skip");
    write_file(dir + "/one.voc", read_file(sample_path("hello.voc")));
    write_file(dir + "/two.voc", read_file(sample_path("sweep.voc")));
    write_file(dir + "/three.voc", read_file(sample_path("words22k.voc")));
    std::vector<std::string> files = {dir + "/one.voc", dir + "/two.voc", dir + "/three.voc"};
    auto batch = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--batch", "--skip-existing"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), files.begin(), files.end());
        RunResult run = run_quentar(args, "", "");
        std::vector<std::string> statuses;
        for (const std::string &line : lines_of(run.out))
            statuses.push_back(field(line, "status"));
        EXPECT_EQ(run.status, 0) << run.err;
        return statuses;
    };
    using S = std::vector<std::string>;
    EXPECT_EQ(batch({}), (S{"ok", "ok", "ok"}));
    std::vector<uint8_t> first = read_file(dir + "/one.png");
    EXPECT_EQ(batch({}), (S{"skipped", "skipped", "skipped"}));
    EXPECT_EQ(read_file(dir + "/one.png"), first);
    // A damaged picture (its stamp cut off) and another sound under a name.
    write_file(dir + "/one.png", std::vector<uint8_t>(first.begin(), first.begin() + 40));
    write_file(dir + "/two.voc", read_file(sample_path("extended.voc")));
    EXPECT_EQ(batch({}), (S{"ok", "ok", "skipped"}));
    EXPECT_EQ(read_file(dir + "/one.png"), first);
    EXPECT_EQ(batch({"/N"}), (S{"ok", "ok", "ok"}));
    EXPECT_EQ(batch({"/n"}), (S{"skipped", "skipped", "skipped"}));
}

// --skip-existing skips a picture whose values file (--npy) is whole and
// of this view: the header that the program writes for its shape (magic,
// version, dtype, order, shape) and just the data that shape holds. Any
// other values file there, with the picture intact, is drawn again, and
// the values come back as they were; a folder in its place is the file's
// error. The shape is checked from its numbers, apart from the program's.
TEST(Batch, SkipExistingDrawsDamagedValuesAgain)
{
    std::string dir = quentar_dir("skip-values");
    std::string input = dir + "/song.voc", npy = dir + "/song.npy";
    write_file(input, read_file(sample_path("hello.voc")));
    auto batch = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--batch", "--skip-existing", "--npy", "{dir}/{stem}.npy"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(input);
        RunResult run = run_quentar(args, "", "");
        std::vector<std::string> lines = lines_of(run.out);
        return lines.size() == 1 ? field(lines[0], "status") + (run.status == 0 ? "" : " status " +
                                   std::to_string(run.status)) : run.out + run.err;
    };
    ASSERT_EQ(batch({}), "ok");
    const std::vector<uint8_t> good = read_file(npy);
    // The header as numpy's format 1.0 has it: its length at bytes 8 and 9,
    // then the dict; hello.voc's first screen: 124 - 3 rows by the columns drawn.
    ASSERT_GT(good.size(), 10u);
    size_t header = 10 + size_t(good[8]) + 256 * size_t(good[9]);
    ASSERT_EQ(header % 64, 0u);
    std::string dict(good.begin() + 10, good.begin() + long(header));
    size_t shape = dict.find("'shape': (");
    ASSERT_NE(shape, std::string::npos) << dict;
    long rows = 0, columns = 0;
    ASSERT_EQ(sscanf(dict.c_str() + shape, "'shape': (%ld, %ld)", &rows, &columns), 2) << dict;
    EXPECT_EQ(good.size(), header + size_t(rows * columns));
    ASSERT_EQ(batch({}), "skipped");

    auto with = [&](size_t at, const std::string &bytes) {
        std::vector<uint8_t> v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    std::vector<uint8_t> longer = good, shorter(good.begin(), good.end() - 1);
    longer.push_back(0);
    std::string other_shape = "'shape': (" + std::to_string(rows) + ", " + std::to_string(columns + 1) + ")";
    other_shape.resize(std::string("'shape': (" + std::to_string(rows) + ", " + std::to_string(columns) + ")").size(), ' ');
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    const Case CASES[] = {
        {"empty", {}},
        {"cut to 100 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"a byte short", shorter},
        {"a byte over", longer},
        {"another magic", with(0, "\x93NUMPZ")},
        {"version 2.0", with(6, std::string("\x02\x00", 2))},
        {"another dtype", with(10 + dict.find("|u1"), "<u1")},
        {"Fortran order", with(10 + dict.find("False"), "True ")},
        {"another shape, the same length", with(10 + shape, other_shape)},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        write_file(npy, c.bytes);
        EXPECT_EQ(batch({}), "ok");
        EXPECT_EQ(read_file(npy), good);
        EXPECT_EQ(batch({}), "skipped");
    }
    // The values of another view of the same sound: another shape.
    EXPECT_EQ(batch({"--whole"}), "ok");
    EXPECT_EQ(batch({"--whole"}), "skipped");
    EXPECT_EQ(batch({}), "ok");
    EXPECT_EQ(read_file(npy), good);
    // A folder in the values' place cannot be written: drawn again, its error.
    ASSERT_EQ(remove_path(npy), 0);
    ASSERT_TRUE(make_dir(npy));
    EXPECT_EQ(batch({}), "error status 1");
}

// The sound's length is written one way everywhere: rounded down to the
// millisecond, as the caption writes it. 1000 samples at 11025 Hz are
// 0.0907 s: 0.090 in the report and in the message of a span past the end.
TEST(Batch, LengthRoundedDownAsEverywhere)
{
    if (!POSIX_SYSTEM)
        GTEST_SKIP() << "a WAV file needs libsndfile beside the program";
    std::string dir = quentar_dir("length");
    struct Case {
        int64_t frames;
        uint32_t rate;
        const char *seconds; // floor(frames / rate) to the millisecond
    } cases[] = {
        {1000, 11025, "0.090"}, {11024, 11025, "0.999"}, {11025, 11025, "1.000"}, {7999, 8000, "0.999"}, {1, 8000, "0.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " at " + std::to_string(c.rate));
        std::string wav = dir + "/short.wav";
        write_file(wav, wav16(c.frames, 1, c.rate, [](int64_t i) { return int16_t(i * 37); }));
        RunResult run = run_quentar({"--batch", "--out", dir + "/{stem}.png", wav}, "", "");
        std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_NE(lines[0].find(std::string("\"seconds\": ") + c.seconds + ","), std::string::npos) << lines[0];
        run = run_quentar({wav, "--from", "9"}, "", "png:" + dir + "/past.png");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("the sound is ") + c.seconds + " s long\n"), std::string::npos) << run.err;
    }
}

// An input that shrinks while the batch reads it is that file's error; the
// inputs before and after it are drawn. SHRINK_MAPPED cuts cut.voc right
// after a file is mapped: cut.voc itself, or, with --skip-existing, the old
// picture cut.png that is read back while cut.voc is mapped (once a bus
// error that the file had lost was no longer watched, and ended the run);
// or right before cut.voc is read, when it is small enough for the block
// that a batch thread keeps (more than SHELF_BLOCK_MOST bytes are mapped).
TEST(Batch, InputThatShrinksIsItsError)
{
#if !defined(SHRINK_MAPPED) || defined(SANITIZED_BUILD) || defined(THREAD_SANITIZED_BUILD)
    GTEST_SKIP() << "no preloaded helper here, or a build that reads files instead of mapping them, "
                    "or whose own mmap comes first";
#else
    struct Case {
        const char *what;
        const char *mapped; // whose mapping (or read) cuts cut.voc
        bool skip_existing;
        size_t samples;     // cut.voc's: read into a kept block when it and the frame's pad fit there
    } cases[] = {
        {"cut as it is mapped", "/cut.voc", false, 1 << 20},
        {"cut as its old picture is read back", "/cut.png", true, 1 << 20},
        {"cut as it is read, a small file", "/cut.voc", false, 1 << 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = quentar_dir("shrink");
        std::vector<std::string> files = {dir + "/one.voc", dir + "/cut.voc", dir + "/three.voc"};
        write_file(files[0], read_file(sample_path("hello.voc")));
        write_file(files[1], voc_type1(165, noise(c.samples)));
        EXPECT_EQ(int64_t(read_file(files[1]).size()) + 256 <= SHELF_BLOCK_MOST, c.samples < (1 << 20))
            << "cut.voc is not read the way the case means";
        write_file(files[2], read_file(sample_path("sweep.voc")));
        write_file(dir + "/cut.png", reference_png()); // another sound's picture
        std::vector<std::string> args = {"--batch", "-j", "3"};
        if (c.skip_existing)
            args.push_back("--skip-existing");
        args.insert(args.end(), files.begin(), files.end());
        RunSetup setup;
        setup.environment = {std::string("LD_PRELOAD=") + SHRINK_MAPPED, std::string("SHRINK_WHEN_MAPPED=") + c.mapped,
                             "SHRINK_PATH=" + files[1], "SHRINK_TO=4096"};
        RunResult run = run_quentar_with(args, "", "", setup);
        EXPECT_EQ(read_file(files[1]).size(), 4096u) << "the file was not cut";
        EXPECT_EQ(run.status, 1) << run.err;
        std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), files.size()) << run.out << run.err;
        EXPECT_EQ(field(lines[0], "status"), "ok") << lines[0];
        EXPECT_EQ(field(lines[1], "status"), "error") << lines[1];
        EXPECT_EQ(field(lines[1], "error"), "Cannot read the file: it shrank or failed while in use");
        EXPECT_EQ(field(lines[2], "status"), "ok") << lines[2];
        EXPECT_EQ(read_file(dir + "/cut.png"), reference_png()) << "the old picture stays";
        EXPECT_TRUE(file_exists(dir + "/three.png"));
    }
#endif
}

// A refused command line reads no file and writes no picture: the reason
// and the usage line on standard error, nothing on standard output, status 2.
TEST(Batch, RefusedCommandLines)
{
    std::string dir = quentar_dir("refused");
    std::string input = dir + "/in.voc";
    write_file(input, read_file(sample_path("hello.voc")));
    const std::vector<std::vector<std::string>> CASES = {
        {"/P", input}, {"/p", input}, {"/X", input}, {"/R200", input}, {"--jobs", "0", input},
        {"-j", "many", input}, {"--shard", "3/3", input}, {"--shard", "1", input}, {"--out", "{dir}/{base}.png", input},
        {"--shard", "0/99999999999999999999", input}, {"--shard", "18446744073709551617/2", input}, // beyond a long
        {"--shard", " 1/2", input}, {"--shard", "1/+2", input}, {"--shard", "Slurm", input},
        {"--frobnicate", input}, {}, {"--out"},
    };
    for (const std::vector<std::string> &c : CASES) {
        std::vector<std::string> args = {"--batch"};
        args.insert(args.end(), c.begin(), c.end());
        SCOPED_TRACE(testing::PrintToString(args));
        RunResult run = run_quentar(args, "", "");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: quentar --batch"), std::string::npos) << run.err;
        EXPECT_FALSE(file_exists(dir + "/in.png"));
    }
}

// The stamp, read back with libpng: the version, the switches after their
// defaults, the rate and count, the digest of the samples that the picture
// reads (the first 43008), and the caption. Two sounds that differ only
// beyond those samples give the same stamp and the same bytes; one sample
// within them changes both.
TEST(Batch, StampReadBack)
{
    std::string dir = quentar_dir("stamp");
    const size_t READ = 640 * 64 + 2048;
    std::vector<uint8_t> samples = noise(READ + 5000, 7);
    std::vector<uint8_t> later = samples, within = samples;
    later[READ + 10] ^= 0x55;
    within[READ - 1] ^= 0x55;
    write_file(dir + "/a.voc", voc_type1(165, samples)); // 1000000 / 91 = 10989 Hz
    write_file(dir + "/b.voc", voc_type1(165, later));
    write_file(dir + "/c.voc", voc_type1(165, within));
    struct Case {
        const char *name;
        std::vector<std::string> switches;
        const char *shown;
    };
    const Case CASES[] = {
        {"a", {}, "/M /R50 /V200"},
        {"a", {"/h", "/n", "/R7"}, "/N /R7 /V400 /H"},
        {"a", {"/T", "/W", "/V123"}, "/W /R50 /V123 /T"},
    };
    // The caption as the stamp writes it: a backslash (of a Windows folder) doubled.
    std::string caption;
    for (char ch : dir + "/a.voc")
        caption += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    for (const Case &c : CASES) {
        std::vector<std::string> args = {dir + "/" + c.name + ".voc"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        ASSERT_EQ(run_quentar(args, "", "png:" + dir + "/a.png").status, 0);
        std::map<std::string, std::string> texts = png_texts_of(dir + "/a.png");
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts["tEXt Software"], "quentar " QUENTAR_VERSION);
        // The classic reader takes every byte after the first sample's offset (32) as a sample.
        EXPECT_EQ(texts["iTXt Source"], std::string("switches: ") + c.shown + "\nrate: 10989\nsamples: " +
                                       std::to_string(samples.size()) + "\nxxh3-128: " +
                                       xxh3_128_hex(samples.data(), READ) + "\ncaption: " + caption);
    }
    std::vector<std::string> args = {"--batch", "--out", dir + "/out/{stem}.png", dir + "/a.voc", dir + "/b.voc",
                                     dir + "/c.voc"};
    ASSERT_EQ(run_quentar(args, "", "").status, 0);
    std::map<std::string, std::string> a = png_texts_of(dir + "/out/a.png"), b = png_texts_of(dir + "/out/b.png"),
                                       c = png_texts_of(dir + "/out/c.png");
    auto digest = [](std::map<std::string, std::string> &t) {
        return t["iTXt Source"].substr(t["iTXt Source"].find("xxh3"));
    };
    EXPECT_EQ(digest(a).substr(0, 42), digest(b).substr(0, 42));
    EXPECT_NE(digest(a).substr(0, 42), digest(c).substr(0, 42));
}

// A PNG file's chunks, taken apart and put together again with their CRCs,
// so that a test can damage one part of a picture.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};
const size_t PNG_SIGNATURE = 8;

std::vector<Chunk> chunks_of(const std::vector<uint8_t> &png)
{
    std::vector<Chunk> chunks;
    for (size_t at = PNG_SIGNATURE; at + 12 <= png.size();) {
        size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        chunks.push_back({std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                          std::vector<uint8_t>(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

// A chunk's numbers are big-endian.
void put_be32(std::vector<uint8_t> &to, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back(uint8_t(v >> shift));
}

std::vector<uint8_t> png_of(const std::vector<Chunk> &chunks)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Chunk &c : chunks) {
        std::vector<uint8_t> typed(c.type.begin(), c.type.end());
        typed.insert(typed.end(), c.data.begin(), c.data.end());
        put_be32(png, uint32_t(c.data.size()));
        png.insert(png.end(), typed.begin(), typed.end());
        put_be32(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    }
    return png;
}

// The index of the first chunk of TYPE in CHUNKS.
size_t chunk_index(const std::vector<Chunk> &chunks, const std::string &type)
{
    for (size_t i = 0; i < chunks.size(); i++)
        if (chunks[i].type == type)
            return i;
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

// --skip-existing skips only a whole, valid PNG file that carries the
// stamp this run would write: a picture cut short, with a wrong CRC, with
// a chunk missing or out of place, with bytes behind its end, or with the
// stamp in its earlier tEXt form is drawn again, whole.
TEST(Batch, SkipExistingDrawsDamagedPicturesAgain)
{
    std::string dir = quentar_dir("damaged");
    write_file(dir + "/one.voc", read_file(sample_path("hello.voc")));
    RunResult made = run_quentar({"--batch", dir + "/one.voc"}, "", "");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<uint8_t> whole = read_file(dir + "/one.png");
    const std::vector<Chunk> chunks = chunks_of(whole);
    ASSERT_EQ(png_of(chunks), whole) << "the chunks taken apart give the file back";
    using Damage = std::function<std::vector<uint8_t>()>;
    auto with = [&](const std::function<void(std::vector<Chunk> &)> &change) {
        return [&chunks, change]() {
            std::vector<Chunk> c = chunks;
            change(c);
            return png_of(c);
        };
    };
    struct Case {
        const char *what;
        Damage damage;
        const char *status;
    };
    const Case CASES[] = {
        {"whole, as written", [&] { return whole; }, "skipped"},
        {"cut to 300 bytes", [&] { return std::vector<uint8_t>(whole.begin(), whole.begin() + 300); }, "ok"},
        {"cut before IEND", [&] { return std::vector<uint8_t>(whole.begin(), whole.end() - 12); }, "ok"},
        {"a wrong CRC in the image data",
         [&] {
             std::vector<uint8_t> bytes = whole;
             bytes[bytes.size() - 12 - 4 - 100] ^= 0x20; // inside the last IDAT, whose CRC stays
             return bytes;
         },
         "ok"},
        {"a wrong CRC of the stamp", [&] {
             std::vector<uint8_t> bytes = whole;
             size_t at = PNG_SIGNATURE;
             for (size_t i = 0; i <= chunk_index(chunks, "iTXt"); i++)
                 at += 12 + chunks[i].data.size();
             bytes[at - 1] ^= 1; // the last byte of the stamp's CRC
             return bytes;
         },
         "ok"},
        {"only the signature and the two text chunks", with([](std::vector<Chunk> &c) {
             c = {c[chunk_index(c, "tEXt")], c[chunk_index(c, "iTXt")]};
         }),
         "ok"},
        {"no IEND", with([](std::vector<Chunk> &c) { c.pop_back(); }), "ok"},
        {"an IDAT chunk left out, the CRCs right",
         with([](std::vector<Chunk> &c) { c.erase(c.begin() + long(chunk_index(c, "IDAT"))); }), "ok"},
        {"no IDAT at all", with([](std::vector<Chunk> &c) {
             for (size_t i = c.size(); i-- > 0;)
                 if (c[i].type == "IDAT")
                     c.erase(c.begin() + long(i));
         }),
         "ok"},
        {"the image data ten bytes short, the CRCs right", with([](std::vector<Chunk> &c) {
             for (size_t i = c.size(); i-- > 0;)
                 if (c[i].type == "IDAT") {
                     c[i].data.resize(c[i].data.size() - 10);
                     break;
                 }
         }),
         "ok"},
        {"IHDR not first", with([](std::vector<Chunk> &c) { std::swap(c[0], c[chunk_index(c, "tEXt")]); }), "ok"},
        {"the image data split by another chunk", with([](std::vector<Chunk> &c) {
             size_t i = chunk_index(c, "IDAT");
             Chunk rest = c[i];
             c[i].data.resize(c[i].data.size() / 2);
             rest.data.erase(rest.data.begin(), rest.data.begin() + long(c[i].data.size()));
             c.insert(c.begin() + long(i) + 1, {{"tEXt", {'N', 0, 'x'}}, rest});
         }),
         "ok"},
        {"a byte after IEND", [&] {
             std::vector<uint8_t> bytes = whole;
             bytes.push_back(0);
             return bytes;
         },
         "ok"},
        {"the stamp in the earlier tEXt form", with([](std::vector<Chunk> &c) {
             Chunk &source = c[chunk_index(c, "iTXt")];
             source.type = "tEXt"; // "Source", NUL, then the text without iTXt's four bytes
             source.data.erase(source.data.begin() + 7, source.data.begin() + 11);
         }),
         "ok"},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        write_file(dir + "/one.png", c.damage());
        RunResult run = run_quentar({"--batch", "--skip-existing", dir + "/one.voc"}, "", "");
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(field(lines[0], "status"), c.status) << lines[0];
        EXPECT_EQ(read_file(dir + "/one.png"), whole);
    }
}

// Two inputs whose outputs are one file spelled otherwise: through "..",
// as an absolute and a relative path, through folders still to be made,
// through a symbolic link to the folder, in another case where names
// ignore case (Windows). The second is the collision's error, and the
// first's picture stays; outputs in two folders are two.
TEST(Batch, CollisionsInOtherSpellings)
{
    std::string dir = quentar_dir("spellings");
    ASSERT_TRUE(make_dir(dir + "/a") && make_dir(dir + "/b"));
    std::vector<uint8_t> hello = read_file(sample_path("hello.voc"));
    write_file(dir + "/a/x.voc", hello);
    write_file(dir + "/a/x.snd", read_file(sample_path("sweep.voc"))); // the same stem, another sound
    write_file(dir + "/b/X.snd", read_file(sample_path("words22k.voc")));
    bool linked = make_symlink(dir + "/a", dir + "/link");
    struct Case {
        const char *what;
        std::vector<std::string> options; // "@" for DIR
        std::vector<std::string> inputs;  // relative to DIR, "@" for DIR
        bool collides;                    // the second input
    };
    const bool WINDOWS = !POSIX_SYSTEM;
    const Case CASES[] = {
        {"through ..", {}, {"a/x.voc", "a/../a/x.snd"}, true},
        {"absolute and relative", {}, {"@/a/x.voc", "a/x.snd"}, true},
        {"relative and absolute", {}, {"a/x.voc", "@/a/x.snd"}, true},
        {"through . and ..", {}, {"./a/x.voc", "b/../a/./x.snd"}, true},
        {"folders still to be made", {"--out", "@/new/{dir}/../x.png"}, {"a/x.voc", "b/X.snd"}, true},
        {"a folder still to be made and one there", {"--out", "@/{dir}/new/../x.png"}, {"a/x.voc", "a/x.snd"}, true},
        {"through a symbolic link", {}, {"a/x.voc", "link/x.snd"}, true},
        {"names in other cases", {"--out", "@/cases/{stem}.png"}, {"a/x.voc", "b/X.snd"}, WINDOWS},
        {"two folders", {"--out", "@/two/{dir}/{stem}.png"}, {"a/x.voc", "b/X.snd"}, false},
    };
    std::string here = current_dir();
    ASSERT_TRUE(change_dir(dir));
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "through a symbolic link" && !linked)
            continue; // no symbolic links for this user here
        auto at_dir = [&](std::string text) {
            for (size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, dir);
            return text;
        };
        std::vector<std::string> args = {"--batch", "-j2"};
        for (const std::string &option : c.options)
            args.push_back(at_dir(option));
        for (const std::string &input : c.inputs)
            args.push_back(at_dir(input));
        RunResult run = run_quentar(args, "", "");
        EXPECT_EQ(run.status, c.collides ? 1 : 0) << run.err;
        std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_EQ(field(lines[0], "status"), "ok") << lines[0];
        ASSERT_EQ(run_quentar({args[c.options.size() + 2]}, "", "png:" + dir + "/single.png").status, 0);
        EXPECT_EQ(read_file(field(lines[0], "out")), read_file(dir + "/single.png")) << "the first's picture stays";
        if (c.collides) {
            EXPECT_EQ(field(lines[1], "status"), "error") << lines[1];
            EXPECT_EQ(field(lines[1], "error"), "the same output as the earlier input " + args[c.options.size() + 2]);
        } else {
            EXPECT_EQ(field(lines[1], "status"), "ok") << lines[1];
        }
        for (const std::string &line : lines)
            remove_path(field(line, "out"));
    }
    EXPECT_TRUE(change_dir(here));
}

// No output is written over another output of the run or over one of its
// inputs. In a batch a picture or values file that an earlier input's
// picture or values take, or its own picture, or an input (by any name:
// a symbolic link too) is that input's error and the file stays
// as it was; a template that names one file for every input is refused
// before any file is read. A single run whose picture and values are one
// file is refused (status 2); one whose output is its sound fails (status 1).
TEST(Batch, OutputsMeetNoOtherOutputAndNoInput)
{
    std::string dir = quentar_dir("meet");
    const std::vector<uint8_t> hello = read_file(sample_path("hello.voc"));
    const std::vector<uint8_t> sweep = read_file(sample_path("sweep.voc"));
    struct Case {
        const char *what;
        std::vector<std::string> args;    // "@" for DIR
        std::vector<std::string> errors;  // for each input of a batch: "" ok, else a part of its error
        int status;
        const char *message;              // a part of standard error
    };
    const char *REFUSED = "usage: quentar --batch";
    const char *SINGLE_REFUSED = "usage: quentar FILE";
    const char *OVER_INPUT = "would overwrite its input";
    const char *EARLIER = "the same output as the earlier input @/d1/x.voc.voc";
    const Case CASES[] = {
        {"picture and values by one template", {"--batch", "--out", "@/b/{stem}.png", "--npy", "@/b/{stem}.png", "@/a.voc"},
         {}, 2, "--npy names the picture's file (--out) for every input"},
        {"values without a field, two inputs", {"--batch", "--npy", "@/b/all.npy", "@/a.voc", "@/b.voc"}, {}, 2,
         "--npy @/b/all.npy names one file for every input"},
        {"a picture without a field, two inputs", {"--batch", "--out", "@/b/all.png", "@/a.voc", "@/b.voc"}, {}, 2,
         "--out @/b/all.png names one file for every input"},
        {"values without a field, one input", {"--batch", "--npy", "@/b/one.npy", "@/a.voc"}, {""}, 0, ""},
        {"values over the earlier input's picture",
         {"--batch", "--out", "@/b/{stem}.png", "--npy", "@/b/{name}.png", "@/d1/x.voc.voc", "@/d2/x.voc"},
         {"", EARLIER}, 1, ""},
        {"a picture over the earlier input's values",
         {"--batch", "--out", "@/b/{name}.png", "--npy", "@/b/{stem}.png", "@/d2/x.voc", "@/d1/x.voc.voc"},
         {"", "the same output as the earlier input @/d2/x.voc"}, 1, ""},
        {"its picture and values spelled two ways", {"--batch", "--out", "@/b/{stem}.png", "--npy", "@/b/../b/{stem}.png", "@/a.voc"},
         {"@/b/../b/a.png: the picture and the values are one file"}, 1, ""},
        {"pictures over the inputs", {"--batch", "--out", "{dir}/{name}", "@/a.voc", "@/b.voc"},
         {OVER_INPUT, OVER_INPUT}, 1, ""},
        {"values over the inputs", {"--batch", "--npy", "{dir}/{name}", "@/a.voc", "@/b.voc"}, {OVER_INPUT, OVER_INPUT}, 1, ""},
        {"a picture over another input", {"--batch", "--out", "@/d2/{stem}", "@/d1/x.voc.voc", "@/d2/x.voc"},
         {"@/d2/x.voc: would overwrite the input @/d2/x.voc", ""}, 1, ""},
        {"a picture over a link to the input", {"--batch", "--out", "{dir}/link.voc", "@/a.voc"}, {OVER_INPUT}, 1, ""},
        {"single: picture and values one file", {"@/a.voc", "--npy", "@/p.png"}, {}, 2, SINGLE_REFUSED},
        {"single: picture and values spelled two ways", {"@/a.voc", "--npy", "@/./p.png"}, {}, 2, SINGLE_REFUSED},
        {"single: values over the sound", {"@/a.voc", "--npy", "@/a.voc"}, {}, 1,
         "UhOh! : Cannot write @/a.voc: would overwrite its input\n"},
        {"single: values over the sound, its extension added", {"@/a", "--npy", "@/a.voc"}, {}, 1, OVER_INPUT},
        {"single: -o over the sound", {"@/a.voc", "-o", "@/a.voc"}, {}, 1,
         "UhOh! : Cannot write @/a.voc: would overwrite its input\n"},
        {"single: -o and the values one file", {"-o", "@/o.png", "--npy", "@/o.png", "@/a.voc"}, {}, 2, SINGLE_REFUSED},
        {"single: the picture over the sound", {"@/p.png"}, {}, 1,
         "UhOh! : Cannot write @/p.png: would overwrite its input\n"},
    };
    auto at_dir = [&](std::string text) {
        for (size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, dir);
        return text;
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_dir(dir));
        ASSERT_TRUE(make_dir(dir + "/d1") && make_dir(dir + "/d2"));
        const std::vector<std::pair<std::string, const std::vector<uint8_t> *>> FILES = {
            {"/a.voc", &hello}, {"/b.voc", &sweep}, {"/d1/x.voc.voc", &hello}, {"/d2/x.voc", &sweep}};
        for (const auto &f : FILES)
            write_file(dir + f.first, *f.second);
        bool single = c.args[0] != "--batch";
        if (single && std::string(c.what).find("the picture over the sound") != std::string::npos)
            write_file(dir + "/p.png", hello); // a sound that ends in .png
        bool linked = make_symlink(dir + "/a.voc", dir + "/link.voc");
        if (std::string(c.what).find("link") != std::string::npos && !linked)
            continue;
        std::vector<std::string> args;
        for (const std::string &a : c.args)
            args.push_back(at_dir(a));
        RunResult run = run_quentar(args, "", single ? "png:" + dir + "/p.png" : "");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(at_dir(c.message)), std::string::npos) << run.err;
        if (!single && c.status == 2) {
            EXPECT_NE(run.err.find(REFUSED), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(file_exists(dir + "/b")) << "a refused batch made an output";
        }
        std::vector<std::string> lines = single ? std::vector<std::string>() : lines_of(run.out);
        ASSERT_EQ(lines.size(), c.errors.size()) << run.out;
        for (size_t i = 0; i < lines.size(); i++) {
            if (c.errors[i].empty()) {
                EXPECT_EQ(field(lines[i], "status"), "ok") << lines[i];
                continue;
            }
            EXPECT_EQ(field(lines[i], "status"), "error") << lines[i];
            EXPECT_NE(field(lines[i], "error").find(at_dir(c.errors[i])), std::string::npos) << lines[i];
        }
        for (const auto &f : FILES)
            EXPECT_EQ(read_file(dir + f.first), *f.second) << f.first << " was written over";
        if (single && c.status == 2) {
            EXPECT_FALSE(file_exists(dir + "/p.png")) << "a refused run wrote its picture";
        }
        if (single && std::string(c.what).find("the picture over the sound") != std::string::npos) {
            EXPECT_EQ(read_file(dir + "/p.png"), hello) << "the sound was written over";
        }
    }
}

// A picture or values file that is the file standard output writes to
// (the report: quentar --batch --out rep.png song.voc > rep.png) is that
// input's error, as an output that is an input is, and the report stays
// whole in the file; another output name draws as always.
TEST(Batch, OutputsAreNotTheReportsFile)
{
    const std::string dir = temp_dir() + "/report_file";
    ASSERT_TRUE(fresh_dir(dir));
    write_file(dir + "/a.voc", read_file(sample_path("hello.voc")));
    const std::string report = dir + "/rep.png";
    const std::vector<std::vector<std::string>> CASES = {
        {"--batch", "--out", report, dir + "/a.voc"},
        {"--batch", "--npy", report, "--out", dir + "/{stem}.png", dir + "/a.voc"},
    };
    for (const std::vector<std::string> &args : CASES) {
        SCOPED_TRACE(args[1]);
        write_file(report, {});  // standard output is opened on it, not made
        RunSetup setup;
        setup.output = report;
        RunResult run = run_quentar_with(args, "", "", setup);
        if (run.status == 126)
            GTEST_SKIP() << "a run's standard output cannot be set here";
        EXPECT_EQ(run.status, 1) << run.err;
        const std::vector<uint8_t> bytes = read_file(report);
        const std::string text(bytes.begin(), bytes.end());
        std::vector<std::string> lines = lines_of(text);
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(field(lines[0], "status"), "error") << text;
        EXPECT_EQ(field(lines[0], "error"), report + ": would overwrite the file of standard output") << text;
    }
    RunSetup setup;
    setup.output = dir + "/report.txt";
    write_file(setup.output, {});
    RunResult run = run_quentar_with({"--batch", "--out", report, dir + "/a.voc"}, "", "", setup);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> png = read_file(report);
    EXPECT_TRUE(png.size() > 8 && memcmp(png.data(), "\x89PNG", 4) == 0) << "no picture drawn";
    EXPECT_FALSE(file_exists(dir + "/a.png")) << "the refused runs drew a picture";
}

// In a batch a name is read as it is given, since find gives names without
// an extension: no ".voc" is added, as the single run adds it, and a folder
// is "Is a directory". The report's out is the plain path of the picture
// ("o/x.png" for the template "o/{dir}/x.png" and a name without a folder).
TEST(Batch, NamesTakenAsGiven)
{
    std::string dir = quentar_dir("as-given");
    std::vector<uint8_t> hello = read_file(sample_path("hello.voc"));
    write_file(dir + "/recording", hello);
    write_file(dir + "/other.voc", hello);
    ASSERT_TRUE(make_dir(dir + "/folder"));
    struct Case {
        const char *what;
        std::vector<std::string> options;
        const char *input;
        const char *out;   // as the report gives it
        const char *error; // null for a picture made
    };
    const Case CASES[] = {
        {"a name without an extension", {}, "recording", "recording.png", nullptr},
        {"no .voc added", {}, "other", "other.png", "No such file or directory"},
        {"a folder", {}, "folder", "folder.png", "Is a directory"},
        {"a folder in a folder", {"--out", "pics/{name}.png"}, "../as-given/folder", "pics/folder.png",
         "Is a directory"},
        {"{dir} of a name without a folder", {"--out", "o/{dir}/x-{stem}.png"}, "recording", "o/x-recording.png",
         nullptr},
        {"a doubled separator", {"--out", "o//{dir}//y.png"}, "recording", "o/y.png", nullptr},
    };
    std::string here = current_dir();
    ASSERT_TRUE(change_dir(dir));
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--batch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.input);
        RunResult run = run_quentar(args, "", "");
        EXPECT_EQ(run.status, c.error ? 1 : 0) << run.err;
        std::vector<std::string> lines = lines_of(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(field(lines[0], "out"), c.out) << lines[0];
        if (c.error) {
            EXPECT_EQ(field(lines[0], "error"), c.error) << lines[0];
            EXPECT_FALSE(file_exists(c.out));
            continue;
        }
        EXPECT_EQ(field(lines[0], "status"), "ok") << lines[0];
        std::map<std::string, std::string> texts = png_texts_of(c.out);
        const std::string caption = std::string("\ncaption: ") + c.input;
        EXPECT_TRUE(texts["iTXt Source"].size() > caption.size() &&
                    texts["iTXt Source"].compare(texts["iTXt Source"].size() - caption.size(), caption.size(),
                                                 caption) == 0)
            << texts["iTXt Source"];
    }
    // The single run still adds the extension.
    EXPECT_EQ(run_quentar({"other"}, "", "png:single.png").status, 0);
    EXPECT_TRUE(change_dir(here));
}

// The stamp's Source is UTF-8 text (an iTXt chunk) whatever the name: in
// the caption a control character and a byte that is not part of valid
// UTF-8 are written as \xNN, a backslash as \\, and every other character
// as it is; Software stays a tEXt chunk. Single runs and the batch alike.
TEST(Batch, StampOfAwkwardNames)
{
    std::string dir = quentar_dir("awkward");
    std::vector<uint8_t> hello = read_file(sample_path("hello.voc"));
    struct Case {
        const char *name;
        const char *caption;
        bool posix_only; // a name Windows does not allow
    };
    const Case CASES[] = {
        {"esc\x1b[31m.voc", "esc\\x1b[31m.voc", true},
        {"cr\r.voc", "cr\\x0d.voc", true},
        {"one\x01.voc", "one\\x01.voc", true},
        {"new\nline.voc", "new\\x0aline.voc", true},
        {"tab\t.voc", "tab\\x09.voc", true},
        {"del\x7f.voc", "del\\x7f.voc", false},
        {"nel\xc2\x85.voc", "nel\\xc2\\x85.voc", false},             // U+0085, a C1 control
        {"back\\slash.voc", "back\\\\slash.voc", true},               // a folder's end on Windows
        {"emoji\xf0\x9f\x98\x80.voc", "emoji\xf0\x9f\x98\x80.voc", false}, // U+1F600
        {"line\xe2\x80\xa8sep.voc", "line\xe2\x80\xa8sep.voc", false},     // U+2028
        {"caf\xc3\xa9.voc", "caf\xc3\xa9.voc", false},
        {"latin\xe9\xff.voc", "latin\\xe9\\xff.voc", true},          // no UTF-8
        {"cut\xe2\x80.voc", "cut\\xe2\\x80.voc", true},              // a sequence cut short
        {"overlong\xc0\xaf.voc", "overlong\\xc0\\xaf.voc", true},
        {"surrogate\xed\xa0\x80.voc", "surrogate\\xed\\xa0\\x80.voc", true},
    };
    std::string here = current_dir();
    ASSERT_TRUE(change_dir(dir));
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.caption);
        if (c.posix_only && !POSIX_SYSTEM)
            continue;
        write_file(c.name, hello);
        ASSERT_TRUE(file_exists(c.name));
        ASSERT_EQ(run_quentar({c.name}, "", "png:single.png").status, 0);
        RunResult batch = run_quentar({"--batch", "--out", "batch.png", c.name}, "", "");
        EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
        for (const char *picture : {"single.png", "batch.png"}) {
            std::map<std::string, std::string> texts = png_texts_of(picture);
            EXPECT_EQ(texts.size(), 2u) << picture;
            EXPECT_EQ(texts["tEXt Software"], "quentar " QUENTAR_VERSION) << picture;
            const std::string &source = texts["iTXt Source"];
            size_t line = source.rfind("\ncaption: ");
            ASSERT_NE(line, std::string::npos) << source;
            EXPECT_EQ(source.substr(line + 10), c.caption) << picture;
        }
        EXPECT_EQ(read_file("single.png"), read_file("batch.png"));
        remove_path(c.name);
    }
    EXPECT_TRUE(change_dir(here));
}

} // namespace
