// Standard error quieted for the libraries: what tells why the run ends at
// once still reaches the user, std::terminate's words and a sanitizer's report.
#include "platform/system/streams.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace {

TEST(QuietErrors, TerminateTellsItsReason)
{
    EXPECT_DEATH(
        {
            quiet_library_errors();
            fprintf(stderr, "a library's complaint\n");
            try {
                throw std::runtime_error("the reason why");
            } catch (...) {
                std::terminate();
            }
        },
        "std::runtime_error.*\n.*what\\(\\): +the reason why");
}

#ifdef QUENTAR_TEST_SANITIZED
// One, as the compiler cannot know.
int one()
{
    return getenv("QUENTAR_NO_SUCH_VARIABLE") ? 2 : 1;
}
#endif

TEST(QuietErrors, SanitizersReportPastIt)
{
#ifndef QUENTAR_TEST_SANITIZED
    GTEST_SKIP() << "built without AddressSanitizer and UndefinedBehaviorSanitizer";
#else
#ifdef __clang__
    // GCC's UndefinedBehaviorSanitizer is a library of its own that sets up
    // at its first report and then writes to descriptor 2 whatever it was
    // told: its reports cannot be sent past the quieting. Clang's is part
    // of AddressSanitizer's runtime, set up at the start.
    EXPECT_DEATH(
        {
            quiet_library_errors();
            volatile int big = INT_MAX;
            big = big + one();
        },
        "runtime error: signed integer overflow");
#endif
    EXPECT_DEATH(
        {
            quiet_library_errors();
            char *volatile bytes = static_cast<char *>(malloc(4));
            free(bytes);
            bytes[one()] = 1;
        },
        "AddressSanitizer: heap-use-after-free");
#endif
}

} // namespace
