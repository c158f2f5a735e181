#pragma once
// What the watcher makes of a copied text: a share link of a listed host, or an answer written in
// Markdown. Pure functions over UTF-8 text, each a single pass that looks closely only at the few
// bytes that matter (":" of "https://", line ends, stars).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/share_host_set.h"
#include "clipboard/states.h"

namespace velmo {

// Byte length of the Unicode White_Space character starting at `pos`, or 0.
size_t white_space_length_at(std::string_view text, size_t pos);
// Byte length of the Unicode White_Space character ending just before `end`, or 0.
size_t white_space_length_before(std::string_view text, size_t end);
// The text without Unicode White_Space at both ends.
std::string_view trim_white_space(std::string_view text);

// The token without its trailing ! ) , ; ? ] } ！ ， ； ？ 。 (any number of them); a prefix of it.
std::string_view trim_link_tail(std::string_view token);

// The first "https://" link whose host (user information and port dropped, ASCII lower-cased) is
// exactly one of `hosts`, as it stands in the text less its trailing punctuation. The authority is
// read as a URL parser reads it: it ends at a backslash too, and a link whose port is not a number
// up to 65535 is none.
std::optional<std::string> find_share_link(std::string_view text, const ShareHostSet& hosts);
// The ways the search reads the bytes after each scheme, by what the processor has: each finds
// the same links. `find_share_link` takes the last of `link_scans_here()`.
enum class LinkScan { Portable, Avx2, Avx512 };
// Those this processor runs, the portable one first.
std::vector<LinkScan> link_scans_here();
// The search as `scan` runs it, which must be one of `link_scans_here()`; for tests.
std::optional<std::string> find_share_link_with(LinkScan scan, std::string_view text, const ShareHostSet& hosts);

// How many of the six Markdown signs (heading, bold, bullet, fence, table, ordered item) appear on
// some line of the text: 0 to 6.
int count_markdown_signs(std::string_view text);

// The entry a changed text becomes: the share link, else the whole text when it is not blank and
// shows at least two Markdown signs, else none.
std::optional<ClipboardEntry> classify_clipboard_text(std::string_view text, const ShareHostSet& hosts);

}  // namespace velmo
