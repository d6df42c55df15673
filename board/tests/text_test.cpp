// The board's text going out (HTML, JSON) and coming in (names), and the
// digest that names a submission.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "sha256.h"
#include "text.h"

namespace {

TEST(BoardText, HtmlEscapesEveryCharacterThatOpensMarkupOrAnAttribute) {
    EXPECT_EQ(board::escape_html("<b a=\"1\" c='2'>&amp;</b>"),
              "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;");
    EXPECT_EQ(board::escape_html("plain Ünïcode"), "plain Ünïcode");
}

TEST(BoardText, JsonEscapesQuotesControlsAndMarkup) {
    EXPECT_EQ(board::escape_json("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(board::escape_json(std::string("\n\t\x01", 3)), "\\u000a\\u0009\\u0001");
    // Markup never appears as itself, so that a JSON text is safe in a page.
    EXPECT_EQ(board::escape_json("</script>&"), "\\u003c/script\\u003e\\u0026");
}

TEST(BoardText, NamesAreShortValidTextWithoutControls) {
    std::string thirty_two_accents;
    for (int i = 0; i < 32; ++i) {
        thirty_two_accents += "\xc3\xa9";
    }
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Ann", "Ann"},
        {"  Ann B  ", "Ann B"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::string(32, 'a'), std::string(32, 'a')},
        {std::string(33, 'a'), std::nullopt},
        {thirty_two_accents, thirty_two_accents},  // characters are counted, not bytes
        {thirty_two_accents + "a", std::nullopt},
        {"tab\there", std::nullopt},
        {std::string("nul\0", 4), std::nullopt},
        {"del\x7f", std::nullopt},
        {"c1\xc2\x85", std::nullopt},        // U+0085, a C1 control
        {"\xe2\x80\xa8", std::nullopt},      // U+2028, a line separator
        {"\xc3", std::nullopt},              // cut
        {"\xc0\xaf", std::nullopt},          // an overlong '/'
        {"\xed\xa0\x80", std::nullopt},      // a surrogate
        {"\xf4\x90\x80\x80", std::nullopt},  // beyond U+10FFFF
        {"\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82"},  // four bytes, one character
        {"<b>';DROP TABLE x;--", "<b>';DROP TABLE x;--"},
    };
    for (const auto& [name, kept] : cases) {
        EXPECT_EQ(board::check_name(name, 32), kept) << name;
    }
}

TEST(BoardText, DatesAndLengths) {
    EXPECT_EQ(board::format_date(0), "1970-01-01 00:00 UTC");
    EXPECT_EQ(board::format_date(1'798'192'200'000), "2026-12-25 09:50 UTC");
    EXPECT_EQ(board::format_length(4'939), "0:04");
    EXPECT_EQ(board::format_length(60'000), "1:00");
    EXPECT_EQ(board::format_length(619'999), "10:19");
}

TEST(BoardDigest, MatchesTheStandardsTestVectors) {
    EXPECT_EQ(board::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(board::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(board::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(board::sha256_hex(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
