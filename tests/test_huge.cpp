// A voice file of 3 GiB, sparse, through the real binary in hi-res narrow
// mode: the same picture as a small file with the same start, or no memory.
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const int64_t HUGE_LENGTH = int64_t(3) << 30;
const std::string LOWER = "Sampled @ 10000Hz | Display range 0 - 3906Hz | Length = 2044ms";

// Both pictures are of the first 20448 samples' columns (639 of 32 each),
// with the screen full: the lower caption gives the screen's length. The
// upper captions differ only in a name of the same length.
TEST(Huge, ThreeGigabyteFileDrawsItsFirstScreenOrRunsOutOfMemory)
{
    std::vector<uint8_t> small = voc_type1(156, noise(100000, 987654321));
    std::string huge_path = temp_dir() + "/huge.voc", small_path = temp_dir() + "/tiny.voc";
    std::string why_not = make_sparse(huge_path, small, HUGE_LENGTH);
    if (!why_not.empty())
        GTEST_SKIP() << why_not;
    write_file(small_path, small);

    RunResult run = run_quentar({huge_path, "/N", "/H"}, "", "png:" + temp_dir() + "/huge.png", 60);
    remove_path(huge_path);
    if (run.status == 1 && run.out == BANNER + "UhOh! : Out of memory\n") {
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(file_exists(temp_dir() + "/huge.png"));
        return;
    }
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, BANNER);
    EXPECT_EQ(run.err, "");
    RunResult small_run = run_quentar({small_path, "/N", "/H"}, "", "png:" + temp_dir() + "/tiny.png");
    ASSERT_EQ(small_run.status, 0) << small_run.err;

    Picture huge, tiny;
    ASSERT_TRUE(read_png(temp_dir() + "/huge.png", huge));
    ASSERT_TRUE(read_png(temp_dir() + "/tiny.png", tiny));
    ASSERT_EQ(huge.width, 640);
    ASSERT_EQ(huge.height, 480);
    // The captions alone, red (colour 15) on rows 21 and 470.
    std::unique_ptr<Screen> screen(new Screen());
    initgraph(*screen);
    settextjustify(*screen, 1, 1);
    outtextxy(*screen, 319, 21, huge_path.c_str());
    outtextxy(*screen, 319, 470, LOWER.c_str());
    int red = 0, plotted = 0;
    for (int y = 0; y < 480; y++) {
        bool caption = y < 30 || y > 460;
        for (int x = 0; x < 640; x++) {
            if (caption) {
                ASSERT_EQ(huge.at(x, y), getpixel(*screen, x, y)) << "caption pixel " << x << "," << y;
            }
            if (y >= 30) {
                ASSERT_EQ(huge.at(x, y), tiny.at(x, y)) << "pixel " << x << "," << y;
            }
            red += caption && huge.at(x, y) == 15;
            plotted += !caption && huge.at(x, y) != 0;
        }
    }
    EXPECT_GT(red, 500);
    EXPECT_GT(plotted, 100000);
    ASSERT_EQ(huge.palette.size(), 16u);
    EXPECT_EQ(huge.palette[15], (std::array<uint8_t, 3>{255, 0, 0}));
}

// A file of 2^62 bytes (where a file system holds one: tmpfs does): its
// buffers' sizes do not fit, which is memory that is not there, in every mode.
TEST(Huge, FileOfTwoToTheSixtySecondBytesRunsOutOfMemory)
{
    std::string path = "/dev/shm/quentar-test-huge.voc";
    std::string why_not = make_sparse(path, voc_type1(156, noise(1000)), int64_t(1) << 62);
    if (!why_not.empty())
        GTEST_SKIP() << why_not;
    for (const char *mode : {"/M", "/H"}) {
        RunResult run = run_quentar({path, mode}, "", "png:" + temp_dir() + "/huge.png");
        EXPECT_EQ(run.status, 1) << mode << run.err;
        EXPECT_EQ(run.out, BANNER + "UhOh! : Out of memory\n") << mode;
    }
    remove_path(path);
}

} // namespace
