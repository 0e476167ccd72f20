// The graphics screen, its PNG file and the keyboard over a pipe: pixels
// in and outside the screen, the palette, centred text, writing failures.
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void open_png_screen(const std::string &path)
{
    set_env("QUENTAR_DISPLAY", "png:" + path);
    ASSERT_TRUE(initgraph(VGA, VGAHI, "")) << graph_error();
}

TEST(Screen, PixelsInsideAndOutsideThenPngReadBack)
{
    std::string path = temp_dir() + "/pixels.png";
    open_png_screen(path);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    // An asymmetric mark: flips and swapped axes show.
    putpixel(0, 0, 15);
    putpixel(639, 0, 1);
    putpixel(0, 479, 2);
    putpixel(10, 3, 9);
    for (int x : {-1, 640, 100000, -100000})
        for (int y : {-1, 0, 479, 480})
            putpixel(x, y, 7);
    putpixel(5, -1, 7);
    putpixel(5, 480, 7);
    palettetype palette;
    getpalette(&palette);
    EXPECT_EQ(palette.size, 16);
    palette.colors[1] = 36;  // red
    palette.colors[2] = -1;  // stays green
    palette.colors[15] = 7;  // light grey: 2/3 of each
    setallpalette(&palette);
    ASSERT_TRUE(closegraph()) << graph_error();

    Picture picture;
    ASSERT_TRUE(read_png(path, picture));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    ASSERT_EQ(picture.palette.size(), 16u);
    int set = 0;
    for (uint8_t p : picture.pixels)
        set += p != 0;
    EXPECT_EQ(set, 4);
    EXPECT_EQ(picture.at(0, 0), 15);
    EXPECT_EQ(picture.at(639, 0), 1);
    EXPECT_EQ(picture.at(0, 479), 2);
    EXPECT_EQ(picture.at(10, 3), 9);
    using RGB = std::array<uint8_t, 3>;
    EXPECT_EQ(picture.palette[0], (RGB{0, 0, 0}));
    EXPECT_EQ(picture.palette[1], (RGB{255, 0, 0}));
    EXPECT_EQ(picture.palette[2], (RGB{0, 170, 0}));
    EXPECT_EQ(picture.palette[6], (RGB{170, 85, 0})); // code 20: brown
    EXPECT_EQ(picture.palette[15], (RGB{170, 170, 170}));
}

TEST(Screen, CentredTextBoxIsCentredOnItsPoint)
{
    MemoryDisplay memory;
    ASSERT_TRUE(initgraph(VGA, VGAHI, ""));
    settextjustify(1, 1);
    outtextxy(319, 121, "HM|HM"); // five characters: a 40 x 8 box from (299, 117)
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (getpixel(x, y)) {
                EXPECT_EQ(getpixel(x, y), 15);
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, 299);
    EXPECT_LE(right, 338);
    EXPECT_GE(top, 117);
    EXPECT_LE(bottom, 124);
    // The glyphs fill their row of cells: the box is used from end to end.
    EXPECT_LE(left, 301);
    EXPECT_GE(right, 336);
    // Text beyond the edges is cut, not wrapped.
    outtextxy(636, 10, "XXXX");
    EXPECT_EQ(getpixel(0, 10), 0);
    closegraph();
}

TEST(Screen, ColumnIsItsPixelsOneByOne)
{
    MemoryDisplay memory;
    uint8_t colours[600];
    for (int k = 0; k < 600; k++)
        colours[k] = uint8_t(k * 7 + 3); // beyond 15 too: only the index's low bits count
    for (int x : {-1, 0, 321, 639, 640})
        for (int y : {-5, 0, 10, 479, 485, 700})
            for (int count : {0, 1, 5, 500, 600}) {
                ASSERT_TRUE(initgraph(VGA, VGAHI, ""));
                for (int k = 0; k < count; k++)
                    putpixel(x, y - k, colours[k]);
                std::vector<uint8_t> one_by_one(screen_pixels(), screen_pixels() + 640 * 480);
                ASSERT_TRUE(initgraph(VGA, VGAHI, ""));
                put_column(x, y, colours, count);
                ASSERT_TRUE(std::equal(one_by_one.begin(), one_by_one.end(), screen_pixels()))
                    << x << " " << y << " " << count;
            }
    closegraph();
}

// The memory screen lasts as long as its MemoryDisplay: after it, the PNG
// display that QUENTAR_DISPLAY names writes its picture again.
TEST(Screen, MemoryScreenEndsWithItsScope)
{
    std::string path = temp_dir() + "/after-memory.png";
    remove_path(path);
    set_env("QUENTAR_DISPLAY", "png:" + path);
    {
        MemoryDisplay memory;
        ASSERT_TRUE(initgraph(VGA, VGAHI, ""));
        ASSERT_TRUE(closegraph());
        EXPECT_FALSE(file_exists(path));
    }
    open_png_screen(path);
    ASSERT_TRUE(closegraph()) << graph_error();
    EXPECT_TRUE(file_exists(path));
}

TEST(Screen, UnknownDisplayIsRefused)
{
    for (const char *setting : {"png:", "x11", "PNG:a.png", "window:x", "terminal:", "terminals"}) {
        set_env("QUENTAR_DISPLAY", setting);
        EXPECT_FALSE(initgraph(VGA, VGAHI, "")) << setting;
        EXPECT_NE(std::string(graph_hint()).find("png:FILE"), std::string::npos);
    }
    unset_env("QUENTAR_DISPLAY");
}

TEST(Screen, RunRefusesAnUnknownDisplayBeforeDrawing)
{
    RunResult run = run_quentar({sample_path("hello.voc")}, "", "tty");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "UhOh! : Cannot open the graphics screen: unknown display \"tty\" in QUENTAR_DISPLAY\n"
              "QUENTAR_DISPLAY takes window, png:FILE, terminal or terminal:sixel, :kitty or :blocks.\n");
}

// Keys from a pipe: each byte in order, kbhit takes nothing away, and the
// end of the input reads as Esc without blocking. Runs in a child, since
// it replaces standard input; the child ends by _exit, as exit() would run
// the test program's own handlers there.
TEST(Keyboard, PipedBytesAreTheKeys)
{
    EXPECT_EXIT(
        {
            PipedInput input;
            if (!input.write("ab\x1b"))
                _exit(2);
            input.close_write();
            bool ok = kbhit() && kbhit() && getch() == 'a' && getch() == 'b' && kbhit() &&
                      getch() == KEY_ESC && getch() == KEY_ESC && !kbhit() && getch() == KEY_ESC;
            _exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Keyboard, EmptyInputNeverBlocks)
{
    EXPECT_EXIT(
        {
            bool null = input_from_null();
            keyboard_reset();
            bool ok = null && !kbhit() && getch() == KEY_ESC && !kbhit();
            _exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// While the screen is open, as during the plot: a key already waiting is
// seen by the very first look, whatever the clock says, and one that comes
// only after many empty polls is seen as well.
TEST(Keyboard, KeysAreSeenWhileThePlotPolls)
{
    use_memory_display();
    ASSERT_TRUE(initgraph(VGA, VGAHI, ""));
    {
        PipedInput input;
        ASSERT_TRUE(input.write("k"));
        EXPECT_TRUE(kbhit());
        EXPECT_EQ(getch(), 'k');
    }
    {
        PipedInput input;
        for (int i = 0; i < 100000; i++)
            ASSERT_FALSE(kbhit());
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            input.write("\x1b");
        });
        // Not a time limit: only a bound, so that a key never seen fails
        // instead of hanging.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < give_up)
            seen = kbhit() != 0;
        late.join();
        EXPECT_TRUE(seen);
        EXPECT_EQ(getch(), KEY_ESC);
        EXPECT_FALSE(keys_ended());
    }
    closegraph();
    use_memory_display(false);
}

} // namespace
