// The window's titles over the whole view and the detail view of a span:
// times counted from the file's start, the readout under the pointer.
#include "whole_support.h"
#include "display/view_title.h"
#include "shared/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The titles count from the file's start in a span, the detail view's and
// the whole view's alike; the whole view's readout is the time of the first
// unbounded column that the pointed column covers.
TEST(WholeTitle, TimesFromTheFilesStart)
{
    Settings settings;
    settle_settings(settings);
    Sound sound;
    sound.file_len = 32 + 600000;
    sound.data_off = 32;
    sound.rate = 10000;
    const Span all, part = {20000, 100000};
    struct Case {
        Span span;
        bool whole;
        bool pointed;
        int x;
        const char *title;
    } cases[] = {
        {all, false, false, 0, "quentar - a.voc - 0.0 s to 4.1 s of 60.0 s"},
        {part, false, false, 0, "quentar - a.voc - 2.0 s to 6.1 s of 60.0 s"},
        {part, false, true, 3, "quentar - a.voc - 2.0 s to 6.1 s of 60.0 s - 2.013 s, 1953 Hz"},
        {all, true, false, 0, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s"},
        {all, true, true, 2, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s"}, // left of the view
        // Column 3 covers unbounded columns 3 to 16 (9366 of them on 637 columns): step 1.
        {all, true, true, 3, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s - 0.013 s, 1953 Hz"},
        // Column 4 begins with unbounded column 3 + 9366 / 637 = 17: step 8, samples 1024 on.
        {all, true, true, 4, "quentar - a.voc - whole view, 0.0 s to 60.0 s of 60.0 s - 0.102 s, 1953 Hz"},
        // 1554 columns: column 4 begins with column 5, step 2, the span's sample 256.
        {part, true, true, 4, "quentar - a.voc - whole view, 2.0 s to 12.0 s of 60.0 s - 2.026 s, 1953 Hz"},
    };
    for (const Case &c : cases) {
        const Layout detail = plan_layout(sound, settings, c.span, false);
        const Layout whole = plan_layout(sound, settings, c.span, true);
        EXPECT_EQ(c.whole ? whole_title("a.voc", sound, settings, whole, detail, c.pointed, c.x, 339 - 100)
                          : view_title("a.voc", sound, settings, detail, 0, c.pointed, c.x, 339 - 100),
                  c.title);
    }
}

} // namespace
