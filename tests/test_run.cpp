// The whole run through the real binary: what it prints, where, in which
// order, with which status, and what the settings do to the picture.
#include "platform/screen/png_texts.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

const std::string PROMPT = "\nPress any key to continue...   [Esc] to abort\n";

std::string png_path(const std::string &name)
{
    return temp_dir() + "/" + name + ".png";
}

TEST(Run, NoArgumentPrintsOnlyTheUsageText)
{
    RunResult run = run_quentar({}, "", "png:" + png_path("usage"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("\nPC QUENTAR : FFT Spectrogram display\nSound Analysis", 0), 0u);
    EXPECT_NE(run.out.find("\t quentar [D:][path]filename[.ext] [switches] \n"), std::string::npos);
    EXPECT_EQ(run.out.find("Sound Analysis", 60), std::string::npos) << "the banner came too";
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(file_exists(png_path("usage")));
}

TEST(Run, ConsoleTextsInOrder)
{
    std::string hello = sample_path("hello.voc");
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        int status;
        std::string out, err;
        bool picture;
    } cases[] = {
        // A plain run: the banner only, then the picture.
        {{hello}, "", 0, BANNER, "", true},
        // Two rejected values on one line, then the settings page; Esc ends it.
        {{hello, "/R101", "/V99"}, "\x1b", 0,
         BANNER + "Invalid range setInvalid resolution set\nMedium band mode selected\n"
                  "Dynamic range = 50\t\t\t\t\nVertical res. = 200\n" + PROMPT,
         "", false},
        // The settings page of /N /R80 /H; Esc: the file is never opened.
        {{"/no/such/file", "/N", "/R80", "/H", "/P"}, "\x1b", 0,
         BANNER + "\nNarrow band mode selected\nDynamic range = 80\t\t\t\t\nVertical res. = 400\n"
                  "High resolution\n" + PROMPT,
         "", false},
        // A switch written first is the file name; the name after it is
        // rejected. (A relative name: an absolute one may begin with /r or /v.)
        {{"/N", "hello.voc"}, "x", 1,
         BANNER + "Invalid switch - hello.voc\n\n\nMedium band mode selected\n"
                  "Dynamic range = 50\t\t\t\t\nVertical res. = 200\n" + PROMPT,
         "UhOh! : No such file or directory\n", false},
        // The end of the keys on the settings page counts as Esc.
        {{hello, "/T", "/P"}, "", 0,
         BANNER + "\nMedium band mode selected\nDynamic range = 50\t\t\t\t\nVertical res. = 200\n"
                  "Enhanced time resolution\n" + PROMPT,
         "", false},
        // After a rejected switch the end of the keys is nobody's answer:
        // the run fails as a command-line error, with status 2.
        {{hello, "/X"}, "", 2,
         BANNER + "Invalid switch - /X\n\n\nMedium band mode selected\n"
                  "Dynamic range = 50\t\t\t\t\nVertical res. = 200\n" + PROMPT,
         "", false},
        // An Esc typed there is an answer: the run ends with 0.
        {{hello, "/X"}, "\x1b", 0,
         BANNER + "Invalid switch - /X\n\n\nMedium band mode selected\n"
                  "Dynamic range = 50\t\t\t\t\nVertical res. = 200\n" + PROMPT,
         "", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("row " + std::to_string(n));
        std::string png = png_path("order" + std::to_string(n++));
        RunResult run = run_quentar(c.args, c.keys, "png:" + png);
        EXPECT_EQ(run.status, c.status) << c.args[1 % c.args.size()];
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(file_exists(png), c.picture);
    }
}

// /N /R80 /H after a key on the settings page: the frames are 1024
// samples and the plot has 400 rows, from 436 up to 40.
TEST(Run, SettingsPageKeyGoesOnToTheHiResPicture)
{
    std::string png = png_path("hires");
    RunResult run = run_quentar({sample_path("hello.voc"), "/N", "/R80", "/H", "/P"}, "x", "png:" + png);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture;
    ASSERT_TRUE(read_png(png, picture));
    int top = 480, bottom = -1;
    for (int y = 30; y < 460; y++) // between the captions at 21 and 470
        for (int x = 0; x < 640; x++)
            if (picture.at(x, y) != 0)
                top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_EQ(top, 40);
    EXPECT_EQ(bottom, 436);
    // Captions centred on rows 21 and 470.
    for (int y : {17, 466})
        for (int x = 0; x < 640; x++)
            ASSERT_EQ(picture.at(x, y - 1), 0) << x << "," << y - 1;
}

} // namespace

namespace {

// The --help text, byte for byte: all of it the same everywhere but the
// automatic choice of the screen, what stops a batch and the last line,
// which differ on Windows.
const std::string HELP_USAGE =
    "Usage: quentar FILE [switches] [--whole] [--from S] [--to T] [--npy FILE]\n"
    "               [--readable] [--fmax HZ] [--log] [--range DB] [--dbfs] [-o FILE]\n"
    "       quentar --help | -h     this text\n"
    "       quentar --version       the version\n"
    "       quentar                 the classic usage text\n"
    "\n"
    "FILE is a sound file; a name with no dot in its last part gets .voc (or .VOC\n"
    "when only that file exists). The switches follow it, in upper or lower case\n"
    "(/w is /W); when two conflict, the later one wins:\n"
    "  /W /M /N    wide, medium (the default) or narrow band: frames of 128, 256\n"
    "              or 512 samples\n"
    "  /Rrange     dynamic range of the colour scale, 0 to 100 (default 50)\n"
    "  /Vreso      plotted rows, 100 to 400 (default 200, or 400 with /H)\n"
    "  /P          show the settings page before plotting\n"
    "  /T          enhanced time resolution: a column per 32 samples, not 64\n"
    "  /H          hi-res mode: frames twice as long, beginning twice as often\n"
    "A switch that is unknown or out of range is reported, and the settings page\n"
    "is shown.\n"
    "  --whole     the whole sound on one screen: each column shows, row by row,\n"
    "              the greatest value of the columns it covers\n"
    "  --from S, --to T\n"
    "              only the sound from S to T seconds (12.25, 1:02.5, 1:00:02.5)\n"
    "  --npy FILE  the plotted values (0-255) as a NumPy array, rows x columns\n"
    "  --readable  the readable view: the whole span through a Hann window in 512\n"
    "              columns and 400 rows, levels in dB from the loudest cell down,\n"
    "              with axes, ticks and a colour bar (not with /H /T /V /R; /W and\n"
    "              /N take a quarter and four times the frame); --npy writes its\n"
    "              levels as float32, 400 x 512\n"
    "  --fmax HZ   the frequency axis up to HZ     --log  a logarithmic one\n"
    "  --range DB  the levels the colours span, 10 to 200 (default 80)\n"
    "  --dbfs      the top level 0 dB; these four imply --readable\n"
    "  -o FILE, --output FILE\n"
    "              the picture as a PNG in FILE, waiting for no key\n"
    "Long options may come before or after FILE; -- ends them.\n"
    "\n"
    "The sound file may be a Creative Voice File of any kind (8-bit, 16-bit,\n"
    "A-law, mu-law, mono or stereo, many blocks) or, through libsndfile, a WAV,\n"
    "FLAC, Ogg Vorbis, Opus, MP3, AIFF, AU or other file that libsndfile reads;\n"
    "its content decides, not its name. Channels are mixed to one, samples\n"
    "rounded to 8 bits, at the file's own rate.\n"
    "\n"
    "Where the screen goes, by the environment variable QUENTAR_DISPLAY:\n";
const std::string HELP_DEFAULT_POSIX =
    "  unset or empty   the window when a desktop can be reached (DISPLAY or\n"
    "                   WAYLAND_DISPLAY), else the terminal when standard input\n"
    "                   and output are both one, else a message on how to choose one\n";
const std::string HELP_DEFAULT_WINDOWS =
    "  unset or empty   the window, else the terminal when standard input and\n"
    "                   output are both the console, else a message on how to\n"
    "                   choose one\n";
const std::string HELP_REST =
    "  window           a window on the desktop\n"
    "  terminal         the screen in this terminal, which is asked what it can\n"
    "                   show: kitty graphics, else sixel graphics, else coloured\n"
    "                   half blocks\n"
    "  terminal:sixel, terminal:kitty, terminal:blocks\n"
    "                   the terminal in that way, without asking it\n"
    "  png:FILE         no window: the finished screen is written to FILE as a\n"
    "                   PNG; keys come from standard input when it is a pipe or\n"
    "                   a file, and its end counts as Esc\n"
    "\n"
    "Keys: Esc stops the plot; after the plot any key closes the screen. On the\n"
    "settings page any key goes on to the plot, and Esc ends the run.\n"
    "The mouse in the window, once the plot has run to its end: the wheel moves\n"
    "the view 64 columns a notch, Shift + wheel or the sideways wheel a screen a\n"
    "notch, and a drag with the left button moves it with the pointer. The right\n"
    "button switches to the whole view and back; a click there shows that place.\n"
    "\n"
    "Exit status: 0 after the picture, the usage text, --help, --version, or Esc\n"
    "on the settings page; 1 when the file cannot be opened, read, recognised or\n"
    "decoded, memory runs out, the screen cannot be opened, the picture cannot\n"
    "be written, or --from is past the end; 2 when a switch was rejected and no\n"
    "key can come to the page, or --from, --to or --npy is wrong.\n"
    "\n"
    "Many sounds in one run, a PNG file and a JSON line on standard output each:\n"
    "  quentar --batch [--out TEMPLATE] [--jobs N] [--skip-existing] [--null]\n"
    "                  [--shard K/N] [--whole] [--from S] [--to T]\n"
    "                  [--npy TEMPLATE] [--readable ...] [switches] FILE...\n"
    "  --out TEMPLATE   where each picture goes: {dir} the input's folder, {stem}\n"
    "                   its name without the last extension, {name} its whole name\n"
    "                   (default {dir}/{stem}.png); missing folders are made\n"
    "  --jobs N, -j N   files worked on at once (default: one a core)\n"
    "  --skip-existing  leave a picture that carries this run's stamp alone\n"
    "  --shard K/N      only the inputs at positions p with p mod N = K\n"
    "  --shard slurm    K and N from this task of a SLURM job array (sbatch --array)\n"
    "  --null           names on standard input end with NUL, not a newline\n"
    "  --npy TEMPLATE   the values of each picture too, named as --out names\n"
    "  FILE -           the names come from standard input, one a line\n";
// What stops a batch: the signals on POSIX systems, the console's events on Windows.
const std::string HELP_STOPS_POSIX =
    "Status 0: all ok or skipped; 1: any failed; 2: refused; 130, 143, 129, 131:\n"
    "stopped (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT).\n";
const std::string HELP_STOPS_WINDOWS = "Status 0: all ok or skipped; 1: any failed; 2: refused; 130, 143: stopped.\n";
const std::string HELP_PIPELINES =
    "quentar - reads the sound from standard input; QUENTAR_DISPLAY=png:- writes\n"
    "the PNG to standard output, and the texts go to standard error.\n"
    "\n";
const std::string HELP_MORE_POSIX = "More in the manual: man quentar\n";
const std::string HELP_MORE_WINDOWS = "More in README.txt and MANUAL.txt (the manual), beside quentar.exe.\n";

// --help and -h: the whole text above on standard output, and nothing else;
// the drive letter of the classic usage text is not in it. --version: one
// line. A file of such a name is still reachable as ./--help.
TEST(Run, HelpAndVersion)
{
    const std::string help = HELP_USAGE + (POSIX_SYSTEM ? HELP_DEFAULT_POSIX : HELP_DEFAULT_WINDOWS) + HELP_REST +
                             (POSIX_SYSTEM ? HELP_STOPS_POSIX : HELP_STOPS_WINDOWS) + HELP_PIPELINES +
                             (POSIX_SYSTEM ? HELP_MORE_POSIX : HELP_MORE_WINDOWS);
    for (const char *option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        RunResult run = run_quentar({option}, "", "png:" + png_path("help"));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, help);
        EXPECT_FALSE(file_exists(png_path("help")));
    }
    // Every line fits an 80-column terminal.
    size_t start = 0;
    for (size_t end = help.find('\n'); end != std::string::npos; start = end + 1, end = help.find('\n', start))
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    RunResult run = run_quentar({"--version"}, "", "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("quentar ") + QUENTAR_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

// --help and --version whose text cannot be written (standard output the
// full device, or closed): a failure, status 1, said on standard error.
TEST(Run, HelpAndVersionThatCannotBeWrittenFail)
{
    if (!POSIX_SYSTEM)
        GTEST_SKIP() << "no full device here, nor a run with its output closed";
    struct Case {
        std::string option;
        std::string output; // the full device, or "closed"
        std::string reason; // the system's text
    } cases[] = {
        {"--help", "/dev/full", "No space left on device"},
        {"-h", "closed", "Bad file descriptor"},
        {"--version", "/dev/full", "No space left on device"},
        {"--version", "closed", "Bad file descriptor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option + " into " + c.output);
        RunSetup setup;
        setup.output = c.output;
        RunResult run = run_quentar_with({c.option}, "", "", setup);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "UhOh! : Cannot write the standard output: " + c.reason + "\n");
    }
}

// A sound on standard input, a pipe that the run waits on as its bytes
// come (far more than a pipe holds at once): the same sound as the file's,
// as the stamp's rate, count and digest of its samples say; only the
// caption, "-", is another.
TEST(Run, SoundOnStandardInputIsTheFilesSound)
{
    for (const char *name : {"hello.voc", "words22k.voc"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = read_file(sample_path(name));
        RunResult from_file = run_quentar({sample_path(name)}, "", "png:" + png_path("from-file"));
        RunResult from_input =
            run_quentar({"-"}, std::string(bytes.begin(), bytes.end()), "png:" + png_path("from-input"));
        ASSERT_EQ(from_file.status, 0) << from_file.err;
        ASSERT_EQ(from_input.status, 0) << from_input.err;
        std::vector<std::string> sources;
        for (const char *picture : {"from-file", "from-input"}) {
            std::vector<uint8_t> png = read_file(png_path(picture));
            std::vector<PngText> texts;
            ASSERT_TRUE(png_texts(png.data(), png.size(), texts)) << picture;
            ASSERT_EQ(texts.size(), 2u) << picture;
            sources.push_back(texts[1].text.substr(0, texts[1].text.rfind("\ncaption: ")));
        }
        EXPECT_NE(sources[0].find("xxh3-128: "), std::string::npos) << sources[0];
        EXPECT_EQ(sources[1], sources[0]);
    }
}

} // namespace
