#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/clipboard_reference.h"
#include "clipboard/classify.h"

namespace velmo {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// ---- White_Space ----

constexpr char32_t white_space[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
// Look-alikes and neighbours that are not White_Space.
constexpr char32_t not_white_space[] = {0x08, 0x0E, 0x1F, 0x21, 0x84, 0xA1, 0x180E, 0x200B, 0x200C,
                                        0x2027, 0x202A, 0x205E, 0x2060, 0x3001, 0xFEFF, 'a'};

TEST(WhiteSpace, AllTwentyFiveCodePointsAndNoOthers) {
    static_assert(std::size(white_space) == 25);
    for (char32_t c : white_space) {
        std::string text = "x" + utf8(c) + "y";
        EXPECT_EQ(white_space_length_at(text, 1), utf8(c).size()) << std::hex << unsigned(c);
        EXPECT_EQ(white_space_length_before(text, text.size() - 1), utf8(c).size()) << std::hex << unsigned(c);
    }
    for (char32_t c : not_white_space) {
        std::string text = "x" + utf8(c) + "y";
        EXPECT_EQ(white_space_length_at(text, 1), 0u) << std::hex << unsigned(c);
        EXPECT_EQ(white_space_length_before(text, text.size() - 1), 0u) << std::hex << unsigned(c);
    }
}

TEST(WhiteSpace, TrimsEveryKindAtBothEndsOnly) {
    std::string all;
    for (char32_t c : white_space) all += utf8(c);
    EXPECT_EQ(trim_white_space(all + "a" + utf8(0x3000) + "b" + all), "a" + utf8(0x3000) + "b");
    EXPECT_EQ(trim_white_space(all), "");
    EXPECT_EQ(trim_white_space(utf8(0x200B) + "a"), utf8(0x200B) + "a");
    // A truncated sequence at the end is not mistaken for White_Space.
    EXPECT_EQ(trim_white_space("a\xE3\x80"), "a\xE3\x80");
}

// ---- trim_link_tail ----

struct TailCase {
    std::string token, expected;
};

class LinkTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(LinkTail, StripsTheTwelveMarksOnly) {
    const auto& c = GetParam();
    std::string_view trimmed = trim_link_tail(c.token);
    EXPECT_EQ(trimmed, c.expected);
    EXPECT_EQ(trimmed.data(), c.token.data());  // a prefix of the input
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTail,
    ::testing::Values(TailCase{"https://a/b!),;?]}", "https://a/b"},
                      TailCase{"https://a/b！，；？。", "https://a/b"},
                      TailCase{"https://a/b。。。", "https://a/b"},
                      TailCase{"https://a/b?x=1&y=2)", "https://a/b?x=1&y=2"},
                      TailCase{"https://a/b.", "https://a/b."},              // full stop stays
                      TailCase{"https://a/b).", "https://a/b)."},            // nothing to strip after "."
                      TailCase{"https://a/b）", "https://a/b）"},            // full-width bracket stays
                      TailCase{"https://a/b」", "https://a/b」"},            // quotation mark stays
                      TailCase{"https://a/b:", "https://a/b:"}, TailCase{"!?", ""}, TailCase{"", ""}));

// ---- find_share_link ----

struct LinkCase {
    const char* name;
    std::string text;
    std::optional<std::string> link;
};

class ShareLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ShareLink, FindsTheFirstListedLink) {
    EXPECT_EQ(find_share_link(GetParam().text, default_share_hosts()), GetParam().link);
}

const std::string ds = "https://chat.deepseek.com/a/chat/s/6f1c";

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareLink,
    ::testing::Values(
        LinkCase{"bare", ds, ds},
        LinkCase{"surrounded_by_white_space", utf8(0x3000) + " \n" + ds + "\t" + utf8(0x2029), ds},
        LinkCase{"inside_a_sentence", "看看这个 " + ds + " 怎么样", ds},
        LinkCase{"trailing_full_stop_cn", "链接：" + ds + "。", ds},
        LinkCase{"trailing_run", "(" + ds + "?),，", ds},
        LinkCase{"ascii_full_stop_stays", ds + ".", ds + "."},
        LinkCase{"chinese_without_space_stays", ds + "这是分享", ds + "这是分享"},
        LinkCase{"ends_at_ideographic_space", ds + utf8(0x3000) + "后文", ds},
        LinkCase{"ends_at_no_break_space", ds + utf8(0xA0) + "x", ds},
        LinkCase{"ends_at_line_separator", ds + utf8(0x2028) + "x", ds},
        LinkCase{"zero_width_space_does_not_end", ds + utf8(0x200B) + "x", ds + utf8(0x200B) + "x"},
        LinkCase{"query_and_fragment_kept", "https://www.doubao.com/thread/a?b=1#c", "https://www.doubao.com/thread/a?b=1#c"},
        LinkCase{"host_ends_at_query", "https://chatglm.cn?share=1", "https://chatglm.cn?share=1"},
        LinkCase{"host_ends_at_fragment", "https://chatglm.cn#x", "https://chatglm.cn#x"},
        LinkCase{"inner_link_in_query", "https://example.com/jump?to=https://yb.tencent.com/s/Ab9", "https://yb.tencent.com/s/Ab9"},
        LinkCase{"inner_link_keeps_outer_tail_rule", "https://example.com/r?u=https://yb.tencent.com/s/Ab9）。", "https://yb.tencent.com/s/Ab9）"},
        LinkCase{"user_info_port_upper_case", "https://me:pw@CHAT.DeepSeek.COM:8443/s/X", "https://me:pw@CHAT.DeepSeek.COM:8443/s/X"},
        LinkCase{"last_at_sign_wins", "https://a@b@ima.qq.com/wiki/1", "https://a@b@ima.qq.com/wiki/1"},
        LinkCase{"at_sign_in_path_is_not_user_info", "https://chatglm.cn/share/@me", "https://chatglm.cn/share/@me"},
        LinkCase{"listed_host_after_at_in_path", "https://evil.example/@chat.deepseek.com/s", std::nullopt},
        LinkCase{"listed_host_as_user_info", "https://chat.deepseek.com@evil.example/s", std::nullopt},
        LinkCase{"other_bytes_in_user_info", "https://a_b:c%d\x01@chatglm.cn:443/s", "https://a_b:c%d\x01@chatglm.cn:443/s"},
        LinkCase{"at_sign_in_the_next_token", "https://a_b" + utf8(0x3000) + "@chatglm.cn/s", std::nullopt},
        LinkCase{"other_byte_in_host", "https://chat_glm.cn/s", std::nullopt},
        LinkCase{"other_byte_after_port", "https://chatglm.cn:44_3/s", std::nullopt},
        LinkCase{"marks_end_the_host", "https://chatglm.cn)! x", "https://chatglm.cn"},
        LinkCase{"marks_before_a_wide_mark_end_the_host", "https://chatglm.cn)。 x", "https://chatglm.cn"},
        LinkCase{"marks_before_a_wide_mark_inside_the_authority", "https://chatglm.cn)。x", std::nullopt},
        LinkCase{"marks_inside_the_authority", "https://chatglm.cn)x/s", std::nullopt},
        LinkCase{"marks_inside_user_info", "https://a)@chatglm.cn/s", "https://a)@chatglm.cn/s"},
        LinkCase{"wide_marks_end_the_host", "https://chatglm.cn！ x", "https://chatglm.cn"},
        LinkCase{"marks_and_wide_marks_in_user_info", "https://x)！@chatglm.cn/s", "https://x)！@chatglm.cn/s"},
        LinkCase{"long_user_info_of_other_bytes", "https://a_" + std::string(70, 'b') + "@chatglm.cn/s", "https://a_" + std::string(70, 'b') + "@chatglm.cn/s"},
        LinkCase{"wide_white_space_ends_the_host", "https://chatglm.cn" + utf8(0x3000) + "x", "https://chatglm.cn"},
        LinkCase{"em_space_ends_the_host", "https://chatglm.cn" + utf8(0x2003) + "x", "https://chatglm.cn"},
        LinkCase{"second_link_when_first_unlisted", "https://example.com/a https://www.kimi.com/share/q", "https://www.kimi.com/share/q"},
        LinkCase{"first_listed_wins", "https://www.kimi.com/share/1 " + ds, "https://www.kimi.com/share/1"},
        LinkCase{"http_never", "http://chat.deepseek.com/s/1", std::nullopt},
        LinkCase{"upper_case_scheme_never", "HTTPS://chat.deepseek.com/s/1", std::nullopt},
        LinkCase{"unlisted_parent_domain", "https://deepseek.com/s/1", std::nullopt},
        LinkCase{"listed_host_as_prefix", "https://chat.deepseek.com.evil.example/s", std::nullopt},
        LinkCase{"trailing_dot_host", "https://chat.deepseek.com./s", std::nullopt},
        LinkCase{"percent_encoded_host", "https://chat%2Edeepseek.com/s", std::nullopt},
        // The authority as a URL parser reads it: a backslash ends it, a bad port spoils the link.
        LinkCase{"backslash_is_a_separator", "https://chat.deepseek.com\\s\\1", "https://chat.deepseek.com\\s\\1"},
        LinkCase{"backslash_before_at_sign_ends_the_host", "https://evil.example\\@chat.deepseek.com/s/1", std::nullopt},
        LinkCase{"port_beyond_16_bits", "https://chat.deepseek.com:99999999/s", std::nullopt},
        LinkCase{"port_65536", "https://chat.deepseek.com:65536/s", std::nullopt},
        LinkCase{"port_65535", "https://chat.deepseek.com:65535/s", "https://chat.deepseek.com:65535/s"},
        LinkCase{"port_with_leading_zeros", "https://chat.deepseek.com:000443/s", "https://chat.deepseek.com:000443/s"},
        LinkCase{"port_not_a_number", "https://chat.deepseek.com:44a/s", std::nullopt},
        LinkCase{"empty_port", "https://chat.deepseek.com:/s", "https://chat.deepseek.com:/s"},
        LinkCase{"host_only_in_query", "https://evil.example/?h=chat.deepseek.com", std::nullopt},
        LinkCase{"scheme_only", "https://", std::nullopt},
        LinkCase{"empty", "", std::nullopt},
        LinkCase{"white_space_only", " \t\n" + utf8(0x3000), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The same texts amid longer text, where the search decides most links from the bytes after their
// "https://" alone.
TEST_P(ShareLink, FindsTheSameLinkAmidLongerText) {
    const std::string text = std::string(40, 'w') + " " + GetParam().text + " " + std::string(100, 'w');
    EXPECT_EQ(find_share_link(text, default_share_hosts()), GetParam().link);
}

TEST(ShareLink, FoundWhereverItStandsInTheBlocksAndBeforeTheEnd) {
    for (size_t before = 0; before < 100; ++before)
        for (size_t after : {0, 1, 40}) {
            const std::string text = std::string(before, 'w') + " " + ds + " " + std::string(after, 'w');
            EXPECT_EQ(find_share_link(text, default_share_hosts()), ds) << before << " " << after;
        }
}

TEST(ShareLink, ReadsNothingPastTheTextsEnd) {
    // A host that ends at the text's end in the first byte of a wide trailing mark, read where the
    // text holds no more bytes than the reading of the bytes after each scheme needs.
    for (size_t before = 0; before < 70; ++before)
        for (size_t run = 50; run < 64; ++run) {
            const std::string text = std::string(before, 'w') + "https://" + std::string(run, 'a') + "\xEF";
            const auto exact = std::make_unique<char[]>(text.size());  // no spare bytes after the end
            std::memcpy(exact.get(), text.data(), text.size());
            for (const LinkScan scan : link_scans_here())
                EXPECT_EQ(find_share_link_with(scan, std::string_view(exact.get(), text.size()), {"a"}), std::nullopt);
        }
}

TEST(ShareLink, FoundRightAfterALinkThatIsReadInFull) {
    // The search goes on right after a link that its first bytes cannot turn away, in the same block
    // or wherever the pair stands: user information, and an unlisted host of a listed host's length.
    for (const std::string first : {"https://a@b/", "https://chatglm.cm/ "})
        for (size_t before = 0; before < 40; ++before)
            for (size_t after : {0, 1, 40}) {
                const std::string text = std::string(before, 'w') + " " + first + ds + " " + std::string(after, 'w');
                EXPECT_EQ(find_share_link(text, default_share_hosts()), ds) << first << before << " " << after;
            }
}

TEST(ShareLink, PlainHostsEndingInEitherBlockAfterTheSchemeOrBeyondMatch) {
    const std::string padding = " " + std::string(64, 'w');
    for (size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
        std::string host;
        for (size_t i = 0; i < length; ++i) host += "ab.-9z"[i % 6];
        const ShareHostSet set({host, host + "q"});
        std::string shown = host;
        shown[0] = 'A';
        for (const std::string& link : {"https://" + shown + "/s", "https://" + shown + ":8443", "https://" + shown})
            EXPECT_EQ(find_share_link(link + padding, set), link) << length;
        EXPECT_EQ(find_share_link("https://" + shown + "q?x" + padding, set), "https://" + shown + "q?x") << length;
        std::string near = shown;
        near.back() = 'y';
        EXPECT_EQ(find_share_link("https://" + near + "/s" + padding, set), std::nullopt) << length;
        EXPECT_EQ(find_share_link("https://" + shown.substr(0, length - 1) + "/s" + padding, set), std::nullopt) << length;
    }
}

// Seeded random texts of links built from the pieces that decide them (user information, hosts
// listed or nearly, ports, trailing marks, what ends the token) amid other text: the search finds
// what the plain reading of its rules finds, on every path this processor runs, wherever the
// pieces fall in the windows it reads after each scheme.
TEST(ShareLink, AgreesWithThePlainReadingOnRandomTexts) {
    std::mt19937 random(20261216);
    const auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const std::vector<std::string> inside = {"a", "_", ")", "!", ",", ";", "]", "}", "?", utf8(0x4F8B), utf8(0xFF1F),
                                             utf8(0x3002), "%", "x.y", "-", "", std::string(1, '\0'), "\x1C"};
    const std::vector<std::string> hosts = {"chatglm.cn", "ChatGLM.CN", "chatglm.cm", "www.kimi.com", "a", "b.c", "",
                                            "a_b.cn", utf8(0x4F8B) + ".cn", std::string(31, 'k'), "chatglm.cn" + utf8(0x4F8B)};
    const std::vector<std::string> ports = {"", ":", ":8080", ":99999", ":8a", ":443:1"};
    const std::vector<std::string> after = {"", "/s", "?q", "#f", "\\", "/p@q", ")", ")!", "?)", utf8(0xFF01), ")" + utf8(0x3002), "。x"};
    const std::vector<std::string> ends = {"", " ", "\t", "\n", utf8(0x3000), utf8(0xA0), utf8(0x85), utf8(0x2028),
                                           utf8(0x1680), "x", "@b.c/", "https://", utf8(0x4F8B), "\xE2\x80", "\xC2"};
    // Plain hosts only (the search turns links away by their bytes alone), an empty one, other bytes.
    std::vector<std::string> plain = default_share_hosts();
    for (const char* host : {"a", "b.c", "Cap.example"}) plain.push_back(host);
    std::vector<std::string> with_empty = plain;
    with_empty.push_back("");
    const std::vector<std::vector<std::string>> lists = {plain, with_empty, {"chatglm.cn", "a_b.cn", utf8(0x4F8B) + ".cn"}};
    const std::vector<LinkScan> scans = link_scans_here();
    size_t found = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 70, 'w');
        for (unsigned links = 1 + random() % 4; links > 0; --links) {
            text += "https://";
            for (unsigned k = random() % 3; k > 0; --k) text += pick(inside) + (random() % 2 ? "@" : "");
            text += pick(hosts) + pick(ports) + pick(after) + pick(ends);
            text += std::string(random() % 40, 'w');
        }
        text += std::string(120 + random() % 90, 'w');
        for (const auto& list : lists) {
            const ShareHostSet set(list);
            const auto expected = reference::share_link(text, list);
            found += expected.has_value();
            ASSERT_EQ(find_share_link(text, set), expected) << text;
            for (const LinkScan scan : scans) ASSERT_EQ(find_share_link_with(scan, text, set), expected) << text;
        }
    }
    EXPECT_GT(found, 15000u) << found;
}

TEST(ShareLink, UsesTheGivenHostsAsListed) {
    EXPECT_EQ(find_share_link("https://Share.Example/x", {"share.example"}), "https://Share.Example/x");
    // Hosts are compared as stored: a listed host with capitals never matches.
    EXPECT_EQ(find_share_link("https://share.example/x", {"Share.Example"}), std::nullopt);
    EXPECT_EQ(find_share_link(ds, {}), std::nullopt);
    // Hosts of other bytes than letters, digits, "." and "-".
    const std::string padding = " " + std::string(100, 'w');
    for (const std::string host : {"例子.cn", "a_b.cn", "a)b.cn"}) {
        const std::string link = "https://u@" + host + "/s";
        EXPECT_EQ(find_share_link(link + padding, {host, "chatglm.cn"}), link);
        EXPECT_EQ(find_share_link(link + padding, {"chatglm.cn"}), std::nullopt);
    }
}

TEST(ShareLink, ALongListIsSearchedByHost) {
    std::vector<std::string> hosts;
    for (size_t i = 0; i < ShareHostSet::max_hosts; ++i) hosts.push_back("h" + std::to_string(i) + ".example");
    hosts.push_back("");  // kept as given, like repeats
    hosts.push_back("h7.example");
    const ShareHostSet set(hosts);
    EXPECT_EQ(set.hosts(), hosts);
    for (size_t i : {size_t(0), size_t(517), ShareHostSet::max_hosts - 1}) {
        const std::string link = "https://H" + std::to_string(i) + ".Example/s";
        EXPECT_EQ(find_share_link("x " + link, set), link);
        EXPECT_EQ(find_share_link("x " + link + " " + std::string(64, 'w'), set), link);
    }
    EXPECT_EQ(find_share_link("https://h1024.example/s", set), std::nullopt);
    EXPECT_EQ(find_share_link("https://h1.example.x/s", set), std::nullopt);
}

TEST(ShareLink, EveryBuiltInHostIsDistinctLowerCaseAndMatches) {
    const auto& hosts = default_share_hosts();
    ASSERT_EQ(hosts.size(), 14u);
    for (size_t i = 0; i < hosts.size(); ++i) {
        for (size_t j = i + 1; j < hosts.size(); ++j) EXPECT_NE(hosts[i], hosts[j]);
        for (char c : hosts[i]) EXPECT_FALSE(c >= 'A' && c <= 'Z') << hosts[i];
        EXPECT_EQ(find_share_link("https://" + hosts[i] + "/s/1", hosts), "https://" + hosts[i] + "/s/1");
    }
}

// ---- count_markdown_signs ----

struct SignCase {
    const char* name;
    std::string text;
    int signs;
};

class MarkdownSigns : public ::testing::TestWithParam<SignCase> {};

TEST_P(MarkdownSigns, CountsEachSignOnce) { EXPECT_EQ(count_markdown_signs(GetParam().text), GetParam().signs); }

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownSigns,
    ::testing::Values(
        SignCase{"heading", "# Title", 1}, SignCase{"heading_six", "###### six", 1},
        SignCase{"heading_seven", "####### seven", 0}, SignCase{"heading_no_space", "#Title", 0},
        SignCase{"heading_alone", "#", 0}, SignCase{"heading_tab", "##\tx", 1},
        SignCase{"heading_ideographic_space", "#" + utf8(0x3000) + "标题", 1},
        SignCase{"heading_indented", " # Title", 0},
        SignCase{"bold", "这是 **重点** 内容", 1}, SignCase{"bold_space_inside", "** **", 1},
        SignCase{"bold_empty", "****", 0}, SignCase{"bold_star_inside", "**a*b**", 0},
        SignCase{"bold_triple_stars", "***a***", 1}, SignCase{"bold_unclosed", "**a*", 0},
        SignCase{"bold_single_stars", "*a* *b*", 0},
        SignCase{"bullet_dash", "- item", 1}, SignCase{"bullet_star", "* item", 1}, SignCase{"bullet_plus", "+ item", 1},
        SignCase{"bullet_no_space", "-item", 0}, SignCase{"bullet_alone", "-", 0},
        SignCase{"bullet_indented", "  - item", 0}, SignCase{"bullet_dot", "• item", 0},
        SignCase{"bullet_nbsp", "-" + utf8(0xA0) + "item", 1},
        SignCase{"fence", "```python", 1}, SignCase{"fence_two", "``", 0}, SignCase{"fence_indented", " ```", 0},
        SignCase{"table", "|a|", 1}, SignCase{"table_row", "| a | b |", 1}, SignCase{"table_open", "|a", 0},
        SignCase{"table_empty", "||", 0}, SignCase{"table_double_start", "||a|", 0},
        SignCase{"ordered", "1. one", 1}, SignCase{"ordered_many_digits", "2024. year", 1},
        SignCase{"ordered_no_space", "1.one", 0}, SignCase{"ordered_paren", "1) one", 0},
        SignCase{"ordered_letter", "a. one", 0}, SignCase{"ordered_no_digits", ". one", 0},
        SignCase{"ordered_wide_digit", "１. one", 0},
        SignCase{"two_numbered_lines", "1. a\n2. b", 1}, SignCase{"heading_and_bullet", "# T\n- a", 2},
        SignCase{"repeated_sign", "# a\n## b\n### c", 1}, SignCase{"two_on_one_line", "- **bold**", 2},
        SignCase{"all_six", "# h\n**b**\n- i\n```\n|a|\n1. x", 6},
        SignCase{"crlf_lines", "# T\r\n- a\r\n", 2},
        SignCase{"cr_only_is_one_line", "# T\r- a\r1. b", 1},
        SignCase{"cr_before_newline_dropped", "#\r\n", 0},
        SignCase{"cr_at_end_without_newline_stays", "#\r", 1},
        SignCase{"only_one_cr_dropped", "#\r\r\n", 1},
        SignCase{"blank_lines_between", "\n\n# T\n\n\n- a\n", 2},
        // Signs across the 64-byte steps of the search, and after long text without line ends.
        SignCase{"bullet_at_byte_63", std::string(62, 'x') + "\n- a\n" + std::string(70, 'y'), 1},
        SignCase{"heading_at_byte_64", std::string(63, 'x') + "\n# T\n" + std::string(70, 'y'), 1},
        SignCase{"table_across_byte_64", std::string(62, 'x') + "\n|a|\n" + std::string(70, 'y'), 1},
        SignCase{"double_pipe_across_byte_64", std::string(62, 'x') + "\n||a|\n" + std::string(70, 'y'), 0},
        SignCase{"bold_across_byte_64", std::string(60, 'x') + " **a** " + std::string(70, 'y'), 1},
        SignCase{"signs_after_long_line", std::string(300, 'x') + "\n# T\n- a", 2},
        SignCase{"bold_after_long_line", std::string(200, 'x') + " **a** " + std::string(200, 'y'), 1},
        SignCase{"signs_after_bold_and_long_line", "**b** " + std::string(300, 'x') + "\n# T\n1. a", 3},
        SignCase{"plain", "just a sentence.", 0}, SignCase{"empty", "", 0}));

// ---- classify_clipboard_text ----

struct ClassifyCase {
    const char* name;
    std::string text;
    std::optional<ClipboardEntry> entry;
};

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, GivesTheEntry) {
    EXPECT_EQ(classify_clipboard_text(GetParam().text, default_share_hosts()), GetParam().entry);
}

const std::string answer = "  ## 结论\n- 第一点 https://example.com/x\n- 第二点\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    ::testing::Values(
        ClassifyCase{"link_beats_markdown", "# 分享\n- " + ds + "\n", ClipboardEntry{ds, ClipboardKind::Link}},
        ClassifyCase{"markdown_kept_untrimmed", "\n# 结论\n- 第一点 https://example.com/x\n  ",
                     ClipboardEntry{"\n# 结论\n- 第一点 https://example.com/x\n  ", ClipboardKind::Markdown}},
        ClassifyCase{"indented_heading_does_not_count", answer, std::nullopt},
        ClassifyCase{"single_heading", "# 只有标题", std::nullopt},
        ClassifyCase{"plain_sentence", "今天天气不错。", std::nullopt},
        ClassifyCase{"white_space_only", utf8(0x3000) + "\t\n " + utf8(0x2028) + utf8(0xA0), std::nullopt},
        ClassifyCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Classify, MarkdownStillTestedWithoutHosts) {
    const std::string text = "# T\n- " + ds;
    EXPECT_EQ(classify_clipboard_text(text, {}), (ClipboardEntry{text, ClipboardKind::Markdown}));
}

TEST(Classify, ManyNestedSchemesStayLinear) {
    // One token of 200,000 nested "https://" without a listed host, then a listed link: a search that
    // rescanned the token per occurrence would run for minutes, past the test's time limit (its speed
    // is the benchmark's to measure).
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "https://";
    text += " " + ds;
    EXPECT_EQ(find_share_link(text, default_share_hosts()), ds);
}

TEST(ClipboardEntryJson, ContentThenKind) {
    EXPECT_EQ(serialize_clipboard_entry(ClipboardEntry{"x\"y", ClipboardKind::Link}).dump(),
              R"({"content":"x\"y","kind":"link"})");
    EXPECT_EQ(serialize_clipboard_entry(ClipboardEntry{"# a", ClipboardKind::Markdown}).dump(),
              R"({"content":"# a","kind":"markdown"})");
}

}  // namespace
}  // namespace velmo
