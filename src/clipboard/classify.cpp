#include "clipboard/classify.h"

#include <array>
#include <cstring>

#include "clipboard/byte_scan.h"

namespace velmo {

namespace {

constexpr std::string_view link_scheme = "https://";

unsigned char byte_at(std::string_view text, size_t pos) { return static_cast<unsigned char>(text[pos]); }

bool is_ascii_white_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// The UTF-8 forms of the full-width marks that end a link's trailing punctuation: ！ ， ； ？ 。
constexpr std::array<std::string_view, 5> wide_link_tail = {"\xEF\xBC\x81", "\xEF\xBC\x8C", "\xEF\xBC\x9B",
                                                            "\xEF\xBC\x9F", "\xE3\x80\x82"};

bool is_narrow_link_tail(char c) {
    switch (c) {
        case '!': case ')': case ',': case ';': case '?': case ']': case '}':
            return true;
        default:
            return false;
    }
}

// ---- the link search ----

uint64_t word_at(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

const uint64_t scheme_word = word_at(link_scheme.data());

// The next "https://" at or after `from`: its ":" is what the blocks look for, a byte rare in
// prose.
size_t find_scheme(std::string_view text, size_t from) {
    const char* p = text.data();
    const size_t n = text.size();
    if (n < link_scheme.size()) return std::string_view::npos;
    const size_t last = n - link_scheme.size();
    size_t start = from;
    while (start + 5 + scan::block <= n) {
        for (uint32_t colons = scan::equal(p + start + 5, ':'); colons; colons &= colons - 1) {
            const size_t candidate = start + scan::lowest(colons);
            if (candidate <= last && word_at(p + candidate) == scheme_word) return candidate;
        }
        start += scan::block;
    }
    for (; start <= last; ++start)
        if (p[start + 5] == ':' && word_at(p + start) == scheme_word) return start;
    return std::string_view::npos;
}

// The first White_Space character at or after `from`, or the end of the text.
size_t find_white_space(std::string_view text, size_t from) {
    const char* p = text.data();
    const size_t n = text.size();
    while (from + scan::block <= n) {
        for (uint32_t candidates = scan::white_space_candidates(p + from); candidates; candidates &= candidates - 1) {
            const size_t at = from + scan::lowest(candidates);
            if (white_space_length_at(text, at) > 0) return at;
        }
        from += scan::block;
    }
    for (; from < n; ++from)
        if (white_space_length_at(text, from) > 0) return from;
    return n;
}

// A port that a URL parser takes: none, or digits whose value is at most 65535.
bool valid_port(std::string_view port) {
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

enum class AuthorityByte : unsigned char { Other, End, At, Colon };

constexpr std::array<AuthorityByte, 256> authority_bytes = [] {
    std::array<AuthorityByte, 256> table{};
    // A backslash ends the authority as "/" does: URL parsers read it so in "https:" URLs.
    for (unsigned char c : {'/', '?', '#', '\\'}) table[c] = AuthorityByte::End;
    table['@'] = AuthorityByte::At;
    table[':'] = AuthorityByte::Colon;
    return table;
}();

// Whether the link whose text after "https://" is `rest` names a listed host: the authority ends
// at the first "/", "?", "#" or "\\"; user information ends at its last "@"; a port follows the
// host's first ":" and must be one a URL parser accepts, or the link is none.
bool names_listed_host(std::string_view rest, const ShareHostSet& hosts) {
    size_t end = 0, host_begin = 0, colon = std::string_view::npos;
    for (; end < rest.size(); ++end) {
        const AuthorityByte kind = authority_bytes[static_cast<unsigned char>(rest[end])];
        if (kind == AuthorityByte::Other) continue;
        if (kind == AuthorityByte::End) break;
        if (kind == AuthorityByte::At) {
            host_begin = end + 1;
            colon = std::string_view::npos;
        } else if (colon == std::string_view::npos) {
            colon = end;
        }
    }
    const size_t host_end = colon == std::string_view::npos ? end : colon;
    if (colon != std::string_view::npos && !valid_port(rest.substr(colon + 1, end - colon - 1))) return false;
    return hosts.contains_lowered(rest.substr(host_begin, host_end - host_begin));
}

// ---- the Markdown signs ----

// Star runs of one line: bold shows as two neighbouring runs of at least two stars.
struct StarRuns {
    size_t last = 0;
    size_t run = 0, previous = 0;

    bool add(size_t at) {
        if (run > 0 && at == last + 1) {
            ++run;
        } else {
            previous = run;
            run = 1;
        }
        last = at;
        return previous >= 2 && run >= 2;
    }
    void end_line() { run = previous = 0; }
};

struct MarkdownSigns {
    bool heading = false, bold = false, bullet = false, fence = false, table = false, ordered = false;

    int count() const { return heading + bold + bullet + fence + table + ordered; }

    // The signs a line shows by its beginning; a sign already seen is not looked for again.
    void examine(std::string_view line) {
        if (line.empty()) return;
        switch (line[0]) {
            case '#':
                if (!heading) {
                    size_t run = 1;
                    while (run < line.size() && run <= 6 && line[run] == '#') ++run;
                    if (run <= 6 && white_space_length_at(line, run) > 0) heading = true;
                }
                break;
            case '-': case '*': case '+':
                if (!bullet && white_space_length_at(line, 1) > 0) bullet = true;
                break;
            case '|':
                if (!table) {
                    size_t next = line.find('|', 1);
                    if (next != std::string_view::npos && next != 1) table = true;
                }
                break;
            case '`':
                if (!fence && line.starts_with("```")) fence = true;
                break;
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                if (!ordered) {
                    size_t digits = 1;
                    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
                    if (digits < line.size() && line[digits] == '.' && white_space_length_at(line, digits + 1) > 0)
                        ordered = true;
                }
                break;
            default:
                break;
        }
    }
};

}  // namespace

size_t white_space_length_at(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    const unsigned char c = byte_at(text, pos);
    if (c < 0x80) return is_ascii_white_space(c) ? 1 : 0;
    const size_t left = text.size() - pos;
    if (c == 0xC2) {  // U+0085, U+00A0
        if (left < 2) return 0;
        const unsigned char b1 = byte_at(text, pos + 1);
        return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
    }
    if (c < 0xE1 || c > 0xE3 || left < 3) return 0;
    const unsigned char b1 = byte_at(text, pos + 1);
    const unsigned char b2 = byte_at(text, pos + 2);
    switch (c) {
        case 0xE1:  // U+1680
            return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
        case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F; U+205F
            if (b1 == 0x80) return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
            return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
        default:  // 0xE3: U+3000
            return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    }
}

size_t white_space_length_before(std::string_view text, size_t end) {
    for (size_t length = 1; length <= 3 && length <= end; ++length)
        if (white_space_length_at(text, end - length) == length) return length;
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (size_t n = white_space_length_at(text, begin)) begin += n;
    size_t end = text.size();
    while (end > begin) {
        size_t n = white_space_length_before(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

std::string_view trim_link_tail(std::string_view token) {
    for (;;) {
        if (!token.empty() && is_narrow_link_tail(token.back())) {
            token.remove_suffix(1);
            continue;
        }
        bool stripped = false;
        for (std::string_view mark : wide_link_tail) {
            if (token.ends_with(mark)) {
                token.remove_suffix(mark.size());
                stripped = true;
                break;
            }
        }
        if (!stripped) return token;
    }
}

std::optional<std::string> find_share_link(std::string_view text, const ShareHostSet& hosts) {
    // White_Space never holds "https://" and ends every token, so the text need not be trimmed
    // first: occurrences and token ends are the same. Occurrences inside one token (a share link
    // in another URL's query) share the token's end, so each token's end and trimmed end are found
    // once and the whole search stays a single pass.
    size_t token_end = 0;
    size_t link_end = 0;
    for (size_t pos = find_scheme(text, 0); pos != std::string_view::npos; pos = find_scheme(text, pos + 1)) {
        if (pos >= token_end) {
            token_end = find_white_space(text, pos + link_scheme.size());
            link_end = pos + trim_link_tail(text.substr(pos, token_end - pos)).size();
        }
        const size_t rest = pos + link_scheme.size();
        if (names_listed_host(text.substr(rest, link_end - rest), hosts))
            return std::string(text.substr(pos, link_end - pos));
    }
    return std::nullopt;
}

int count_markdown_signs(std::string_view text) {
    MarkdownSigns signs;
    StarRuns stars;
    const char* p = text.data();
    const size_t n = text.size();
    size_t line_start = 0;
    auto end_line = [&](size_t newline) {
        size_t end = newline;
        if (end > line_start && p[end - 1] == '\r') --end;
        signs.examine(text.substr(line_start, end - line_start));
        stars.end_line();
        line_start = newline + 1;
    };
    // Only line ends and, until bold is seen, stars need a look.
    size_t i = 0;
    for (; i + scan::block <= n; i += scan::block) {
        const uint32_t newlines = scan::equal(p + i, '\n');
        const uint32_t star_bits = signs.bold ? 0 : scan::equal(p + i, '*');
        for (uint32_t events = newlines | star_bits; events; events &= events - 1) {
            const unsigned k = scan::lowest(events);
            if (newlines >> k & 1)
                end_line(i + k);
            else if (stars.add(i + k))
                signs.bold = true;
        }
        if (signs.count() == 6) return 6;
    }
    for (; i < n; ++i) {
        if (p[i] == '\n')
            end_line(i);
        else if (p[i] == '*' && !signs.bold && stars.add(i))
            signs.bold = true;
    }
    // The last line has no "\n", and keeps a "\r" it ends with.
    if (line_start < n) signs.examine(text.substr(line_start));
    return signs.count();
}

std::optional<ClipboardEntry> classify_clipboard_text(std::string_view text, const ShareHostSet& hosts) {
    if (auto link = find_share_link(text, hosts)) return ClipboardEntry{std::move(*link), ClipboardKind::Link};
    // Every sign needs a character that is not White_Space, so two signs mean the text is not blank.
    if (count_markdown_signs(text) >= 2) return ClipboardEntry{std::string(text), ClipboardKind::Markdown};
    return std::nullopt;
}

}  // namespace velmo
