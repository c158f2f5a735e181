// The clipboard classifier against plain references written straight from its rules, one step
// at a time and with no care for speed: both must find the same link and the same Markdown signs,
// and the link search as every processor runs it the same link.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/classify.h"
#include "clipboard_reference.h"
#include "fuzz_check.h"

namespace {

using velmo::white_space_length_at;

// Hosts the fuzzer can reach quickly besides the built-in ones, one with a capital (never matches).
const std::vector<std::string>& plain_fuzz_hosts() {
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> list = velmo::default_share_hosts();
        for (const char* host : {"a", "b.c", "x-y.z", "Cap.example"}) list.push_back(host);
        return list;
    }();
    return hosts;
}

// The same and the empty host, which is not plain: the search reads more links in full.
const std::vector<std::string>& fuzz_hosts() {
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> list = plain_fuzz_hosts();
        list.push_back("");
        return list;
    }();
    return hosts;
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
    static const std::vector<velmo::LinkScan> scans = velmo::link_scans_here();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto link = velmo::find_share_link(text, fuzz_hosts());
    FUZZ_CHECK(link == velmo::reference::share_link(text, fuzz_hosts()));
    const auto plain_link = velmo::find_share_link(text, plain_fuzz_hosts());
    FUZZ_CHECK(plain_link == velmo::reference::share_link(text, plain_fuzz_hosts()));
    for (const velmo::LinkScan scan : scans) {
        FUZZ_CHECK(velmo::find_share_link_with(scan, text, fuzz_hosts()) == link);
        FUZZ_CHECK(velmo::find_share_link_with(scan, text, plain_fuzz_hosts()) == plain_link);
    }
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
