#include "clipboard/classify.h"

#include <array>

namespace velmo {

namespace {

constexpr std::string_view link_scheme = "https://";

unsigned char byte_at(std::string_view text, size_t pos) { return static_cast<unsigned char>(text[pos]); }

bool is_ascii_white_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

// The host of an "https://" link's remainder: the authority without user information and port.
std::string_view link_host(std::string_view rest) {
    size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(0, end);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (size_t colon = authority.find(':'); colon != std::string_view::npos) authority = authority.substr(0, colon);
    return authority;
}

bool host_listed(std::string_view host, const std::vector<std::string>& hosts) {
    for (const std::string& listed : hosts) {
        if (listed.size() != host.size()) continue;
        size_t i = 0;
        while (i < host.size() && ascii_lower(host[i]) == listed[i]) ++i;
        if (i == host.size()) return true;
    }
    return false;
}

struct MarkdownSigns {
    bool heading = false, bold = false, bullet = false, fence = false, table = false, ordered = false;

    int count() const { return heading + bold + bullet + fence + table + ordered; }

    void examine(std::string_view line) {
        if (line.empty()) return;
        const char first = line[0];
        if (first == '#') {
            size_t run = 1;
            while (run < line.size() && line[run] == '#') ++run;
            if (run <= 6 && white_space_length_at(line, run) > 0) heading = true;
        } else if (first == '-' || first == '*' || first == '+') {
            if (white_space_length_at(line, 1) > 0) bullet = true;
        } else if (first == '|') {
            size_t next = line.find('|', 1);
            if (next != std::string_view::npos && next != 1) table = true;
        } else if (first >= '0' && first <= '9') {
            size_t digits = 1;
            while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
            if (digits < line.size() && line[digits] == '.' && white_space_length_at(line, digits + 1) > 0)
                ordered = true;
        } else if (first == '`') {
            if (line.starts_with("```")) fence = true;
        }
        if (!bold) bold = has_bold(line);
    }

    // "**", one or more characters none of which is "*", "**": two star runs of at least two
    // around a run without stars.
    static bool has_bold(std::string_view line) {
        size_t previous_run = 0;
        for (size_t start = line.find('*'); start != std::string_view::npos;) {
            size_t end = start;
            while (end < line.size() && line[end] == '*') ++end;
            if (previous_run >= 2 && end - start >= 2) return true;
            previous_run = end - start;
            start = line.find('*', end);
        }
        return false;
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

std::optional<std::string> find_share_link(std::string_view text, const std::vector<std::string>& hosts) {
    const std::string_view trimmed = trim_white_space(text);
    // Occurrences inside one token (a share link in another URL's query) share the token's end, so
    // each token's end and trimmed end are found once and the whole search stays a single pass.
    size_t token_end = 0;
    size_t link_end = 0;
    for (size_t pos = trimmed.find(link_scheme); pos != std::string_view::npos;
         pos = trimmed.find(link_scheme, pos + 1)) {
        if (pos >= token_end) {
            token_end = pos + link_scheme.size();
            while (token_end < trimmed.size() && white_space_length_at(trimmed, token_end) == 0) ++token_end;
            link_end = pos + trim_link_tail(trimmed.substr(pos, token_end - pos)).size();
        }
        const size_t rest = pos + link_scheme.size();
        if (host_listed(link_host(trimmed.substr(rest, link_end - rest)), hosts))
            return std::string(trimmed.substr(pos, link_end - pos));
    }
    return std::nullopt;
}

int count_markdown_signs(std::string_view text) {
    MarkdownSigns signs;
    size_t start = 0;
    while (start < text.size()) {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        if (newline != std::string_view::npos && end > start && text[end - 1] == '\r') --end;
        signs.examine(text.substr(start, end - start));
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    return signs.count();
}

std::optional<ClipboardEntry> classify_clipboard_text(std::string_view text, const std::vector<std::string>& hosts) {
    if (auto link = find_share_link(text, hosts)) return ClipboardEntry{std::move(*link), ClipboardKind::Link};
    if (!trim_white_space(text).empty() && count_markdown_signs(text) >= 2)
        return ClipboardEntry{std::string(text), ClipboardKind::Markdown};
    return std::nullopt;
}

}  // namespace velmo
