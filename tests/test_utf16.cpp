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

// Text written in pieces, as the terminal display's bytes reach the
// console: cut anywhere, even inside a character, the pieces give what the
// whole gives, and what ends in the middle of a character is kept back.
TEST(Utf16, PiecesCutInsideCharactersGiveTheWhole)
{
    struct Case {
        std::string utf8;
        std::string kept; // what the last piece leaves for the next
    } cases[] = {
        {"\xe2\x96\x80\x1b[0m\xe2\x96\x84", ""}, // half blocks between escape sequences
        {"caf\xc3\xa9 \xf0\x9f\x8e\xb5.", ""},    // two, three and four bytes
        {"\xc3\xa9\xe2\x96", "\xe2\x96"},            // ends in the middle of one
        {"x\xf0\x9f\x8e", "\xf0\x9f\x8e"},
        {"\xf0", "\xf0"},
        {"\xff\xc0\xaf\x80\xe2(\xed\xa0\x80", ""}, // no UTF-8: the same bytes escaped
        {"\xe2\x96\x80\x80", ""},                    // a stray continuation byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        const std::u16string whole = utf16_from_utf8(c.utf8);
        std::string kept;
        std::u16string all_at_once = utf16_from_utf8_piece(kept, c.utf8.data(), c.utf8.size());
        EXPECT_EQ(kept, c.kept);
        EXPECT_TRUE(all_at_once + utf16_from_utf8(kept) == whole);
        // Every cut in two places, the empty pieces included.
        for (size_t first = 0; first <= c.utf8.size(); first++) {
            for (size_t second = first; second <= c.utf8.size(); second++) {
                SCOPED_TRACE(testing::Message() << "cut at " << first << " and " << second);
                std::string carry;
                std::u16string pieces = utf16_from_utf8_piece(carry, c.utf8.data(), first);
                pieces += utf16_from_utf8_piece(carry, c.utf8.data() + first, second - first);
                pieces += utf16_from_utf8_piece(carry, c.utf8.data() + second, c.utf8.size() - second);
                EXPECT_EQ(carry, c.kept);
                ASSERT_TRUE(pieces + utf16_from_utf8(carry) == whole);
            }
        }
    }
}

} // namespace
