// The graphics screen on Windows: the PNG file refused where Windows says
// no, and the window without SDL2.dll beside the program.
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/system/utf16.h"
#include "support.h"

#include <gtest/gtest.h>

#include <memory>
#include <windows.h>

namespace {

// A folder that is not there, and a file whose read-only attribute is
// set: the close fails with the system's text and the picture is not written.
TEST(Screen, UnwritablePictureLeavesNothingBehind)
{
    std::string dir = temp_dir() + "/readonly";
    ASSERT_TRUE(fresh_dir(dir));
    std::string kept = dir + "/kept.png";
    write_file(kept, {1, 2, 3});
    std::u16string units = utf16_from_utf8(kept);
    std::wstring kept_name(units.begin(), units.end());
    ASSERT_TRUE(SetFileAttributesW(kept_name.c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {temp_dir() + "/no/such/folder/p.png", temp_dir() + "/no/such/folder/p.png: No such file or directory"},
        {kept, kept + ": Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<Screen> screen(new Screen());
        initgraph(*screen);
        OpenDisplay display;
        std::string reason, hint;
        ASSERT_TRUE(open_display(("png:" + c.path).c_str(), DisplayOptions(), *screen, display, reason, hint))
            << reason;
        putpixel(*screen, 1, 1, 3);
        EXPECT_FALSE(closegraph(display, reason)) << "the picture was written";
        EXPECT_EQ(reason, c.error);
    }
    EXPECT_FALSE(file_exists(temp_dir() + "/no"));
    EXPECT_TRUE(read_file(kept) == (std::vector<uint8_t>{1, 2, 3})) << "the refused file was changed";
    SetFileAttributesW(kept_name.c_str(), FILE_ATTRIBUTE_NORMAL);
    remove_path(kept);
    EXPECT_EQ(remove_path(dir), 0) << "a temporary file was left";
}

// The window needs SDL2.dll beside the program (or in the system's
// folder); without it the run says so, with the hint of the PNG display.
TEST(Window, WithoutSdlTheRunSaysSo)
{
    std::string binary = QUENTAR_BINARY;
    std::string beside = binary.substr(0, binary.find_last_of("/\\") + 1) + "SDL2.dll";
    ASSERT_FALSE(file_exists(beside)) << "the test needs a build without " << beside;
    for (const char *display : {"", "window"}) {
        SCOPED_TRACE(display);
        RunResult run = run_quentar({sample_path("hello.voc")}, "", display);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, BANNER);
        const std::string start = "UhOh! : Cannot open the graphics screen: cannot load SDL2.dll: ";
        EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nSet QUENTAR_DISPLAY=png:FILE to save the picture as a PNG file, "
                               "or QUENTAR_DISPLAY=terminal to show it here.\n"),
                  std::string::npos)
            << run.err;
    }
}

} // namespace
