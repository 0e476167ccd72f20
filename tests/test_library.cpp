// Loading a library at run time: a library that is not found is told apart
// from one that is there but cannot be loaded, since only the first gets
// the advice to install it.
#include "support.h"

#include "platform/system/library.h"

#include <gtest/gtest.h>

namespace {

TEST(Library, NotFoundIsToldApartFromNotLoadable)
{
    std::string empty = temp_dir() + (POSIX_SYSTEM ? "/libempty.so.1" : "/empty.dll");
    write_file(empty, {});
    struct Case {
        const char *what;
        std::string name;
        bool not_found;
    };
    const Case CASES[] = {
        {"a name that no folder holds", POSIX_SYSTEM ? "libquentar-not-there.so.1" : "quentar-not-there.dll", true},
        {"a path to nothing", temp_dir() + (POSIX_SYSTEM ? "/libnothing.so.1" : "/nothing.dll"), true},
        {"an empty file", empty, false},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        std::string reason;
        bool not_found = !c.not_found;
        EXPECT_EQ(library_load(c.name.c_str(), reason, &not_found), nullptr);
        EXPECT_EQ(not_found, c.not_found) << reason;
        EXPECT_EQ(reason.rfind("cannot load " + c.name + ": ", 0), 0u) << reason;
    }
}

} // namespace
