// The conversion of names between UTF-8 and UTF-16 for Windows' calls:
// characters of every length, and bytes that are no UTF-8 kept whole.
#include "platform/system/utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, NamesGoThereAndBackByteForByte)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"hello.voc", u"hello.voc"},
        {"caf\xc3\xa9\x7f.voc", u"caf\u00e9\u007f.voc"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x8e\xb5", u"\U0001f3b5"},  // a pair of surrogates
        {"\xef\xbf\xbf", u"\uffff"},
        // no UTF-8: each byte a lone surrogate U+DC80 to U+DCFF
        {"\xff\xfe\x80\xc3(.voc", u"\xdcff\xdcfe\xdc80\xdcc3(.voc"},
        {"\xc0\xaf", u"\xdcc0\xdcaf"},         // an overlong '/'
        {"\xed\xa0\x80", u"\xdced\xdca0\xdc80"}, // a surrogate in UTF-8
        {"\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"}, // above U+10FFFF
        {"\xe2\x82", u"\xdce2\xdc82"},         // cut short
        {"a\xe2" "b", u"a\xdce2" "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_TRUE(utf16_from_utf8(c.utf8) == c.utf16);
        EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8);
    }
}

TEST(Utf16, LoneSurrogatesOfWindowsNamesBecomeBytes)
{
    struct Case {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"\xd800", "\xed\xa0\x80"},         // a first half alone
        {u"\xdc00x", "\xed\xb0\x80x"},       // a second half below the bytes' range
        {u"\xd83c\xd83c\xdfb5", "\xed\xa0\xbc\xf0\x9f\x8e\xb5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8);
    }
}

} // namespace
