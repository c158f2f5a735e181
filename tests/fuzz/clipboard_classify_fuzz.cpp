// The clipboard classifier against a plain reference written straight from its rules, one step
// at a time and with no care for speed: both must find the same link and the same Markdown signs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/classify.h"
#include "fuzz_check.h"

namespace {

using velmo::white_space_length_at;

// Hosts the fuzzer can reach quickly besides the built-in ones, one with a capital (never matches).
const std::vector<std::string>& fuzz_hosts() {
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> list = velmo::default_share_hosts();
        for (const char* host : {"a", "b.c", "x-y.z", "Cap.example", ""}) list.push_back(host);
        return list;
    }();
    return hosts;
}

bool listed(const std::string& host) {
    for (const std::string& entry : fuzz_hosts())
        if (entry == host) return true;
    return false;
}

// A port the URL parser accepts: nothing, or digits whose value is at most 65535.
bool valid_port(std::string_view port) {
    unsigned long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

std::optional<std::string> reference_link(std::string_view text) {
    const std::string_view trimmed = velmo::trim_white_space(text);
    for (size_t pos = trimmed.find("https://"); pos != std::string_view::npos; pos = trimmed.find("https://", pos + 1)) {
        size_t end = pos;
        while (end < trimmed.size() && white_space_length_at(trimmed, end) == 0) ++end;
        const std::string_view token = velmo::trim_link_tail(trimmed.substr(pos, end - pos));
        std::string_view authority = token.substr(8);
        authority = authority.substr(0, authority.find_first_of("/?#\\"));
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        std::string_view host = authority, port;
        if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!valid_port(port)) continue;
        std::string lowered(host);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (listed(lowered)) return std::string(token);
    }
    return std::nullopt;
}

bool white_at(std::string_view line, size_t pos) { return white_space_length_at(line, pos) > 0; }

int reference_signs(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, newline - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = newline + 1;
    }
    bool heading = false, bold = false, bullet = false, fence = false, table = false, ordered = false;
    for (std::string_view line : lines) {
        size_t hashes = 0;
        while (hashes < line.size() && line[hashes] == '#') ++hashes;
        if (hashes >= 1 && hashes <= 6 && white_at(line, hashes)) heading = true;
        for (size_t open = line.find("**"); open != std::string_view::npos; open = line.find("**", open + 1)) {
            size_t inner = open + 2, stop = inner;
            while (stop < line.size() && line[stop] != '*') ++stop;
            if (stop > inner && line.substr(stop).starts_with("**")) bold = true;
        }
        if (!line.empty() && (line[0] == '-' || line[0] == '*' || line[0] == '+') && white_at(line, 1)) bullet = true;
        if (line.starts_with("```")) fence = true;
        if (line.starts_with('|')) {
            size_t next = line.find('|', 1);
            if (next != std::string_view::npos && next != 1) table = true;
        }
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        if (digits > 0 && digits < line.size() && line[digits] == '.' && white_at(line, digits + 1)) ordered = true;
    }
    return heading + bold + bullet + fence + table + ordered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto link = velmo::find_share_link(text, fuzz_hosts());
    FUZZ_CHECK(link == reference_link(text));
    const int signs = velmo::count_markdown_signs(text);
    FUZZ_CHECK(signs == reference_signs(text));

    auto entry = velmo::classify_clipboard_text(text, fuzz_hosts());
    if (link) {
        FUZZ_CHECK(entry && entry->kind == velmo::ClipboardKind::Link && entry->content == *link);
    } else if (signs >= 2 && !velmo::trim_white_space(text).empty()) {
        FUZZ_CHECK(entry && entry->kind == velmo::ClipboardKind::Markdown && entry->content == text);
    } else {
        FUZZ_CHECK(!entry);
    }
    return 0;
}
