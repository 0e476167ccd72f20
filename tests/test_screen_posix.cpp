// The graphics screen's PNG file where only POSIX systems refuse it: a
// folder whose mode bits shut out the user, with root's tests run as NOBODY.
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// Opens the PNG screen on PATH, draws a pixel and closes it: the close
// must fail with ERROR and leave no file at PATH.
testing::AssertionResult picture_is_refused(const std::string &path, const std::string &error)
{
    std::unique_ptr<Screen> screen(new Screen());
    initgraph(*screen);
    OpenDisplay display;
    std::string reason, hint;
    if (!open_display(("png:" + path).c_str(), DisplayOptions(), *screen, display, reason, hint))
        return testing::AssertionFailure() << "the screen did not open: " << reason;
    putpixel(*screen, 1, 1, 3);
    if (closegraph(display, reason))
        return testing::AssertionFailure() << "the picture was written";
    if (reason != error)
        return testing::AssertionFailure() << "the error is \"" << reason << "\", not \"" << error << "\"";
    if (file_exists(path))
        return testing::AssertionFailure() << path << " is there";
    return testing::AssertionSuccess();
}

// A folder that is not there, and one without the right to write. Root
// may write into any folder: tests run by root close that one as NOBODY.
TEST(Screen, UnwritablePictureLeavesNothingBehind)
{
    std::string dir = temp_dir() + "/readonly";
    ASSERT_TRUE(fresh_dir(dir));
    struct Case {
        std::string path;
        std::string error_start;
    } cases[] = {
        {temp_dir() + "/no/such/folder/p.png", temp_dir() + "/no/such/folder/p.png: No such file or directory"},
        {dir + "/p.png", dir + "/p.png: Permission denied"},
    };
    bool can_become = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path.rfind(dir, 0) == 0) {
            chmod(dir.c_str(), 0555);
            if (geteuid() == 0) {
                // the temporary folder lets that user in, so that only DIR says no
                chmod(temp_dir().c_str(), 0755);
                testing::AssertionResult refused =
                    check_as(NOBODY, [&] { return picture_is_refused(c.path, c.error_start); }, can_become);
                chmod(temp_dir().c_str(), 0700);
                if (can_become) {
                    EXPECT_TRUE(refused);
                }
                continue;
            }
        }
        EXPECT_TRUE(picture_is_refused(c.path, c.error_start));
    }
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(system(("test -z \"$(ls -A '" + dir + "')\"").c_str()), 0) << "a temporary file was left";
    if (!can_become)
        GTEST_SKIP() << "cannot become user " << NOBODY;
}

} // namespace
