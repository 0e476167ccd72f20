// The graphics screen, its PNG file and the keyboard over a pipe: pixels
// in and outside the screen, the palette, centred text, writing failures.
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// A screen as opening leaves it.
std::unique_ptr<Screen> new_screen()
{
    std::unique_ptr<Screen> screen(new Screen());
    initgraph(*screen);
    return screen;
}

// Opens the PNG display of PATH on SCREEN.
void open_png_screen(const std::string &path, const Screen &screen, OpenDisplay &display)
{
    std::string reason, hint;
    ASSERT_TRUE(open_display(("png:" + path).c_str(), DisplayOptions(), screen, display, reason, hint)) << reason;
}

TEST(Screen, PixelsInsideAndOutsideThenPngReadBack)
{
    std::string path = temp_dir() + "/pixels.png";
    std::unique_ptr<Screen> screen = new_screen();
    OpenDisplay display;
    open_png_screen(path, *screen, display);
    EXPECT_EQ(getmaxx(*screen), 639);
    EXPECT_EQ(getmaxy(*screen), 479);
    // An asymmetric mark: flips and swapped axes show.
    putpixel(*screen, 0, 0, 15);
    putpixel(*screen, 639, 0, 1);
    putpixel(*screen, 0, 479, 2);
    putpixel(*screen, 10, 3, 9);
    for (int x : {-1, 640, 100000, -100000})
        for (int y : {-1, 0, 479, 480})
            putpixel(*screen, x, y, 7);
    putpixel(*screen, 5, -1, 7);
    putpixel(*screen, 5, 480, 7);
    palettetype palette;
    getpalette(*screen, &palette);
    EXPECT_EQ(palette.size, 16);
    palette.colors[1] = 36;  // red
    palette.colors[2] = -1;  // stays green
    palette.colors[15] = 7;  // light grey: 2/3 of each
    setallpalette(*screen, &palette);
    std::string reason;
    ASSERT_TRUE(closegraph(display, reason)) << reason;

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
    std::unique_ptr<Screen> screen = new_screen();
    settextjustify(*screen, 1, 1);
    outtextxy(*screen, 319, 121, "HM|HM"); // five characters: a 40 x 8 box from (299, 117)
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (getpixel(*screen, x, y)) {
                EXPECT_EQ(getpixel(*screen, x, y), 15);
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
    outtextxy(*screen, 636, 10, "XXXX");
    EXPECT_EQ(getpixel(*screen, 0, 10), 0);
}

TEST(Screen, ColumnIsItsPixelsOneByOne)
{
    std::unique_ptr<Screen> screen(new Screen());
    uint8_t colours[600];
    for (int k = 0; k < 600; k++)
        colours[k] = uint8_t(k * 7 + 3); // beyond 15 too: only the index's low bits count
    for (int x : {-1, 0, 321, 639, 640})
        for (int y : {-5, 0, 10, 479, 485, 700})
            for (int count : {0, 1, 5, 500, 600}) {
                initgraph(*screen);
                for (int k = 0; k < count; k++)
                    putpixel(*screen, x, y - k, colours[k]);
                const uint8_t *pixels = &screen->pixels[0][0];
                std::vector<uint8_t> one_by_one(pixels, pixels + 640 * 480);
                initgraph(*screen);
                put_column(*screen, x, y, colours, count);
                ASSERT_TRUE(std::equal(one_by_one.begin(), one_by_one.end(), pixels))
                    << x << " " << y << " " << count;
            }
}

// The screen in memory is shown nowhere and writes nothing; the PNG display
// that the caller chose next writes its picture.
TEST(Screen, MemoryScreenWritesNothing)
{
    std::string path = temp_dir() + "/after-memory.png";
    remove_path(path);
    std::unique_ptr<Screen> screen = new_screen();
    std::string reason;
    {
        OpenDisplay memory = memory_display();
        ASSERT_TRUE(closegraph(memory, reason));
        EXPECT_FALSE(file_exists(path));
    }
    OpenDisplay display;
    open_png_screen(path, *screen, display);
    ASSERT_TRUE(closegraph(display, reason)) << reason;
    EXPECT_TRUE(file_exists(path));
}

TEST(Screen, UnknownDisplayIsRefused)
{
    std::unique_ptr<Screen> screen = new_screen();
    for (const char *setting : {"png:", "x11", "PNG:a.png", "window:x", "terminal:", "terminals"}) {
        OpenDisplay display;
        std::string reason, hint;
        EXPECT_FALSE(open_display(setting, DisplayOptions(), *screen, display, reason, hint)) << setting;
        EXPECT_NE(hint.find("png:FILE"), std::string::npos);
    }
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
            Keyboard k;
            bool ok = kbhit(k) && kbhit(k) && getch(k) == 'a' && getch(k) == 'b' && kbhit(k) &&
                      getch(k) == KEY_ESC && getch(k) == KEY_ESC && !kbhit(k) && getch(k) == KEY_ESC;
            _exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Keyboard, EmptyInputNeverBlocks)
{
    EXPECT_EXIT(
        {
            bool null = input_from_null();
            Keyboard k;
            bool ok = null && !kbhit(k) && getch(k) == KEY_ESC && !kbhit(k);
            _exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// While the screen is open, as during the plot: a key already waiting is
// seen by the very first look, whatever the clock says, and one that comes
// only after many empty polls is seen as well.
TEST(Keyboard, KeysAreSeenWhileThePlotPolls)
{
    const OpenDisplay memory = memory_display();
    {
        PipedInput input;
        Keyboard keyboard;
        keyboard.source = key_source(memory, input_is_terminal(keyboard));
        ASSERT_TRUE(input.write("k"));
        EXPECT_TRUE(kbhit(keyboard));
        EXPECT_EQ(getch(keyboard), 'k');
    }
    {
        PipedInput input;
        Keyboard keyboard;
        keyboard.source = key_source(memory, input_is_terminal(keyboard));
        for (int i = 0; i < 100000; i++)
            ASSERT_FALSE(kbhit(keyboard));
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            input.write("\x1b");
        });
        // Not a time limit: only a bound, so that a key never seen fails
        // instead of hanging.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < give_up)
            seen = kbhit(keyboard) != 0;
        late.join();
        EXPECT_TRUE(seen);
        EXPECT_EQ(getch(keyboard), KEY_ESC);
        EXPECT_FALSE(keys_ended(keyboard));
    }
}

} // namespace
