#include "clipboard/classify.h"

#include <array>
#include <cstring>

#include "clipboard/authority_masks.h"
#include "clipboard/byte_scan.h"

namespace velmo {

namespace {

constexpr std::string_view link_scheme = "https://";

unsigned char byte_at(std::string_view text, size_t pos) { return static_cast<unsigned char>(text[pos]); }

bool is_ascii_white_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// Byte length of the White_Space character at `pos`, or 0; inlined into the scanning loops.
[[gnu::always_inline]] inline size_t white_space_length(std::string_view text, size_t pos) {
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

// `trim_link_tail`, inlined into the search.
[[gnu::always_inline]] inline std::string_view strip_link_tail(std::string_view token) {
    while (!token.empty()) {
        const unsigned char last = static_cast<unsigned char>(token.back());
        if (last < 0x80) {
            if (!is_narrow_link_tail(char(last))) return token;
            token.remove_suffix(1);
            continue;
        }
        bool stripped = false;
        for (std::string_view mark : wide_link_tail) {
            if (static_cast<unsigned char>(mark.back()) == last && token.ends_with(mark)) {
                token.remove_suffix(mark.size());
                stripped = true;
                break;
            }
        }
        if (!stripped) return token;
    }
    return token;
}


uint64_t word_at(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

const uint64_t scheme_word = word_at(link_scheme.data());

// The first White_Space character at or after `from`, or the end of the text.
size_t find_white_space(std::string_view text, size_t from) {
    const char* p = text.data();
    const size_t n = text.size();
    while (from + scan::block <= n) {
        for (uint32_t candidates = scan::white_space_candidates(p + from); candidates; candidates &= candidates - 1) {
            const size_t at = from + scan::lowest(candidates);
            if (white_space_length(text, at) > 0) return at;
        }
        from += scan::block;
    }
    for (; from < n; ++from)
        if (white_space_length(text, from) > 0) return from;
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
    constexpr size_t none = std::string_view::npos;
    size_t end = 0, host_begin = 0, colon = none;
    uint32_t ends = 0;
    if (rest.size() >= scan::block) {
        const char* p = rest.data();
        ends = scan::equal(p, '/') | scan::equal(p, '?') | scan::equal(p, '#') | scan::equal(p, '\\');
    }
    if (ends) {
        // The usual short authority, read from the masks of its first block.
        end = scan::lowest(ends);
        const uint32_t before_end = (1u << end) - 1;
        if (uint32_t ats = scan::equal(rest.data(), '@') & before_end) host_begin = scan::highest(ats) + 1;
        if (uint32_t colons = scan::equal(rest.data(), ':') & before_end & ~((1u << host_begin) - 1))
            colon = scan::lowest(colons);
    } else {
        for (; end < rest.size(); ++end) {
            const AuthorityByte kind = authority_bytes[static_cast<unsigned char>(rest[end])];
            if (kind == AuthorityByte::Other) continue;
            if (kind == AuthorityByte::End) break;
            if (kind == AuthorityByte::At) {
                host_begin = end + 1;
                colon = none;
            } else if (colon == none) {
                colon = end;
            }
        }
    }
    const size_t host_end = colon == none ? end : colon;
    if (colon != none && end > colon + 1 && !valid_port(std::string_view(rest.data() + colon + 1, end - colon - 1)))
        return false;
    return hosts.contains_lowered(std::string_view(rest.data() + host_begin, host_end - host_begin));
}

// How many bytes after a "https://" the search reads at once: all of them are text.
constexpr size_t quick_window = scan::window;
static_assert(quick_window == 2 * ShareHostSet::max_plain_length);

// Whether the three bytes at `at` in the window at `rest` are one of the wide trailing marks.
bool is_wide_link_tail(const char* rest, unsigned at) {
    const unsigned char lead = static_cast<unsigned char>(rest[at]);
    if (lead != 0xEF && lead != 0xE3) return false;
    for (std::string_view mark : wide_link_tail)
        if (std::memcmp(rest + at, mark.data(), mark.size()) == 0) return true;
    return false;
}

// Whether the host that the plain run of `run` bytes at `host`, `offset` bytes into the window
// `w`, holds up to its first ":" may be listed; mostly every listed host is longer than the run.
template <class Window>
[[gnu::always_inline]] inline bool plain_host_may_be_listed(const char* host, unsigned run, const Window& w,
                                                            unsigned offset, uint64_t lengths, const ShareHostSet& hosts) {
    if (!(lengths & ((uint64_t(2) << run) - 1))) return false;
    const unsigned length = scan::lowest((w.colons_before(offset + run) >> offset) | uint64_t(1) << run);
    if (length > ShareHostSet::max_plain_length) return hosts.may_hold_length(length);
    if (!(lengths >> length & 1)) return false;
    if (length == 0) return true;
    if (offset + ShareHostSet::max_plain_length > quick_window) return true;
    return hosts.contains_plain(host, length);
}

// HostEnds: the plain host ends at the byte looked at; HostAgain: an "@" later in the authority
// starts it again.
enum class Verdict { None, Maybe, HostEnds, HostAgain };

// Whether the host that starts at `host` in the window `w` of the bytes after "https://" at `rest`
// may be listed, from the first byte after the host's start, at `at`, that is neither plain nor
// "@" (see below); with HostAgain, `host` is where it starts again.
template <class Window>
[[gnu::always_inline]] inline Verdict at_other_byte(const char* rest, const Window& w, unsigned& host, unsigned at,
                                                    const ShareHostSet& hosts) {
    namespace ac = scan::authority_class;
    const unsigned char kind = ac::table[static_cast<unsigned char>(rest[at])];
    bool ends = kind & ac::end;
    if (kind & ac::high) {
        ends = white_space_length(std::string_view(rest, quick_window), at) > 0;
        if (!ends && (at + 3 > quick_window || is_wide_link_tail(rest, at))) return Verdict::Maybe;
    } else if (!ends && (kind & ac::mark)) {
        unsigned next = at + 1;
        while (next < quick_window && (ac::table[static_cast<unsigned char>(rest[next])] & ac::mark)) ++next;
        if (next == quick_window) return Verdict::Maybe;
        const unsigned char after = ac::table[static_cast<unsigned char>(rest[next])];
        if (after & ac::high) return Verdict::Maybe;
        if ((after & ac::at) && hosts.only_plain()) {  // marks inside user information
            host = next + 1;
            return host >= Window::size ? Verdict::Maybe : Verdict::HostAgain;
        }
        ends = after & ac::space;
    }
    if (ends) return Verdict::HostEnds;
    // The byte at `at` is inside the authority.
    if (!hosts.only_plain()) return Verdict::Maybe;
    const unsigned stop = w.first_stop(at + 1);
    if (stop >= Window::size) return Verdict::Maybe;
    if (rest[stop] != '@') return Verdict::None;
    host = stop + 1;
    return host >= Window::size ? Verdict::Maybe : Verdict::HostAgain;
}

// Whether the link whose `quick_window` bytes after "https://" are at `rest` may name a listed
// host; false only when it surely does not. The host is read as a URL parser reads it: after the
// authority's last "@", up to its first ":" or the authority's end. A plain run of bytes from the
// host's start ends at the first other byte, which
//   - surely ends the authority ("/", "?", "#", "\\", ASCII White_Space), or ends the token (a
//     wide White_Space; trailing marks right before ASCII White_Space): the host is the run, up to
//     its first ":", and is looked up by words;
//   - is "@": the host starts again after it;
//   - is inside the host (any other byte; trailing marks before more of the token): when every
//     host that can match is plain, the link is none unless an "@" before the authority's end
//     starts the host again.
// Each byte is read once or twice. Whatever the window does not tell is left to the full read.
template <class Window>
[[gnu::always_inline]] inline bool link_may_name_listed_host(const char* rest, const Window& w, unsigned host,
                                                             uint64_t lengths, const ShareHostSet& hosts) {
    constexpr unsigned window = Window::size;
    static_assert(window <= quick_window);
    const uint64_t plain = w.plain() | ~uint64_t(0) << (window - 1) << 1;
    for (int restarts = 0; restarts < 4; ++restarts) {
        const uint64_t others = ~plain >> host;
        if (!others) return true;
        const unsigned at = host + scan::lowest(others);
        if (rest[at] == '@') {
            host = at + 1;
            if (host >= window) return true;
            continue;
        }
        const Verdict verdict = at_other_byte(rest, w, host, at, hosts);
        if (verdict == Verdict::HostEnds) return plain_host_may_be_listed(rest + host, at - host, w, host, lengths, hosts);
        if (verdict != Verdict::HostAgain) return verdict == Verdict::Maybe;
    }
    return true;
}

// The first "https://" at or after `from` whose link the `quick_window` bytes after it (when they
// are text) cannot turn away, or none. Blocks of 64 possible starts are found by the ":" five
// bytes after each; `Masks` gives those and the window of the bytes after each scheme. The scan
// calls out only for links whose authority the first reading of the window leaves open (another
// "@" after a byte inside the host, no end in the window), so the masks' constants stay in
// registers.
template <class Masks>
[[gnu::always_inline]] inline size_t next_occurrence_with(std::string_view text, size_t from, const ShareHostSet& hosts) {
    const uint64_t lengths = hosts.short_length_bits();
    const char* p = text.data();
    const size_t n = text.size();
    constexpr size_t none = std::string_view::npos;
    constexpr size_t width = scan::window;
    if (n < link_scheme.size()) return none;
    const size_t last = n - link_scheme.size();  // the last place an occurrence can start
    const auto window_after_every_scheme = [&](size_t block_start) {
        return block_start + width - 1 + link_scheme.size() + quick_window <= n;
    };
    size_t start = from;
    for (; window_after_every_scheme(start); start += width) {
        uint64_t colons = Masks::colons(p + start + 5);
        // Most blocks hold no ":"; they are passed over in a loop of their own.
        while (!colons && window_after_every_scheme(start + width)) {
            start += width;
            colons = Masks::colons(p + start + 5);
        }
        for (; colons; colons &= colons - 1) {
            const size_t pos = start + scan::lowest(colons);
            if (word_at(p + pos) != scheme_word) continue;
            const char* rest = p + pos + link_scheme.size();
            // Most authorities are plain bytes up to where they surely end, user information too.
            using Window = typename Masks::Window;
            const Window w(rest);
            scan::Authority authority = w.authority();
            if (!authority.ends) [[unlikely]] {
                // Another byte first, then maybe user information that holds it.
                Verdict verdict = Verdict::Maybe;
                if (authority.at < Window::size) {
                    verdict = at_other_byte(rest, w, authority.host, authority.at, hosts);
                    if (verdict == Verdict::None) continue;
                    if (verdict == Verdict::Maybe) return pos;
                    if (verdict == Verdict::HostAgain) authority = w.authority_after(authority.host);
                }
                // An authority the window does not settle is read out of the loop.
                if (verdict != Verdict::HostEnds && !authority.ends) {
                    if (Masks::may_name_listed_host(rest, authority.host, lengths, hosts)) return pos;
                    continue;
                }
            }
            if (plain_host_may_be_listed(rest + authority.host, authority.at - authority.host, w, authority.host, lengths,
                                         hosts))
                return pos;
        }
    }
    for (; start <= last; ++start)
        if (word_at(p + start) == scheme_word) return start;
    return none;
}

// The rarer links are read out of the scan's loop, which keeps its registers.
struct BlockMasks {
    static uint64_t colons(const char* p) { return scan::equal_wide(p, ':'); }
    using Window = scan::AuthorityWindow;
    [[gnu::noinline]] static bool may_name_listed_host(const char* rest, unsigned host, uint64_t lengths,
                                                       const ShareHostSet& hosts) {
        return link_may_name_listed_host(rest, Window(rest), host, lengths, hosts);
    }
};

size_t next_occurrence_by_blocks(std::string_view text, size_t from, const ShareHostSet& hosts) {
    return next_occurrence_with<BlockMasks>(text, from, hosts);
}

#if defined(VELMO_HAVE_X86_MASKS)

struct Avx2Masks {
    [[VELMO_AVX2_MASKS_TARGET]] static uint64_t colons(const char* p) { return scan::equal_wide_avx2(p, ':'); }
    using Window = scan::AuthorityWindowAvx2;
    [[VELMO_AVX2_MASKS_TARGET, gnu::noinline]] static bool may_name_listed_host(const char* rest, unsigned host, uint64_t lengths,
                                                                              const ShareHostSet& hosts) {
        return link_may_name_listed_host(rest, Window(rest), host, lengths, hosts);
    }
};

[[VELMO_AVX2_MASKS_TARGET, gnu::flatten]] size_t next_occurrence_avx2(std::string_view text, size_t from,
                                                                      const ShareHostSet& hosts) {
    return next_occurrence_with<Avx2Masks>(text, from, hosts);
}

struct Avx512Masks {
    [[VELMO_AVX512_MASKS_TARGET]] static uint64_t colons(const char* p) {
        return scan::equal_wide_avx512(p, ':');
    }
    using Window = scan::AuthorityWindowAvx512;
    [[VELMO_AVX512_MASKS_TARGET, gnu::noinline]] static bool may_name_listed_host(const char* rest, unsigned host, uint64_t lengths,
                                                                                const ShareHostSet& hosts) {
        return link_may_name_listed_host(rest, Window(rest), host, lengths, hosts);
    }
};

[[VELMO_AVX512_MASKS_TARGET, gnu::flatten]] size_t next_occurrence_avx512(std::string_view text, size_t from,
                                                                          const ShareHostSet& hosts) {
    return next_occurrence_with<Avx512Masks>(text, from, hosts);
}

#endif

size_t next_occurrence(std::string_view text, size_t from, const ShareHostSet& hosts) {
#if defined(VELMO_HAVE_X86_MASKS)
    if (scan::have_avx512_masks()) return next_occurrence_avx512(text, from, hosts);
    if (scan::have_avx2_masks()) return next_occurrence_avx2(text, from, hosts);
#endif
    return next_occurrence_by_blocks(text, from, hosts);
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

// From `i`, on in steps of 64 bytes, the first `i` whose 64 bytes hold "\n" or `star`, or whose
// 64 bytes reach the end of the text `n` bytes long (long stretches of text without either).
size_t skip_quiet_by_blocks(const char* p, size_t i, size_t n, char star) {
    while (i + scan::wide_block < n && !scan::any_equal_wide(p + i, '\n', star)) i += scan::wide_block;
    return i;
}

#if defined(VELMO_HAVE_X86_MASKS)

// The same 128 bytes at a time from 32-byte loads, then in the steps above.
[[VELMO_AVX2_MASKS_TARGET]] inline __m256i either_avx2(const char* q, __m256i a, __m256i b) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    return _mm256_or_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(x, b));
}

[[VELMO_AVX2_MASKS_TARGET]] size_t skip_quiet_avx2(const char* p, size_t i, size_t n, char star) {
    const __m256i newline = _mm256_set1_epi8('\n'), wanted = _mm256_set1_epi8(star);
    while (i + 2 * scan::wide_block < n) {
        const __m256i any = _mm256_or_si256(
            _mm256_or_si256(either_avx2(p + i, newline, wanted), either_avx2(p + i + 32, newline, wanted)),
            _mm256_or_si256(either_avx2(p + i + 64, newline, wanted), either_avx2(p + i + 96, newline, wanted)));
        if (!_mm256_testz_si256(any, any)) break;
        i += 2 * scan::wide_block;
    }
    return skip_quiet_by_blocks(p, i, n, star);
}

#endif

size_t skip_quiet_text(const char* p, size_t i, size_t n, char star) {
#if defined(VELMO_HAVE_X86_MASKS)
    if (scan::have_avx2_masks()) return skip_quiet_avx2(p, i, n, star);
#endif
    return skip_quiet_by_blocks(p, i, n, star);
}

// The first `a` or `b` at or after `from`, or the end of the text.
size_t find_either(std::string_view text, size_t from, char a, char b) {
    const char* p = text.data();
    const size_t n = text.size();
    for (; from + scan::block <= n; from += scan::block)
        if (uint32_t found = scan::equal(p + from, a) | scan::equal(p + from, b)) return from + scan::lowest(found);
    for (; from < n; ++from)
        if (p[from] == a || p[from] == b) return from;
    return n;
}

// The signs a line shows by its beginning, read from the line's start in the whole text: a line
// ends before its "\n", and before a "\r" that comes right before the "\n".
struct MarkdownSigns {
    std::string_view text;
    bool heading = false, bold = false, bullet = false, fence = false, table = false, ordered = false;

    int count() const { return heading + bold + bullet + fence + table + ordered; }

    bool in_line(size_t pos) const {
        if (pos >= text.size() || text[pos] == '\n') return false;
        return !(text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
    }
    bool white_space_in_line(size_t pos) const { return in_line(pos) && white_space_length(text, pos) > 0; }

    // A sign already seen is not looked for again.
    void examine_line_at(size_t start) {
        switch (text[start]) {
            case '#':
                if (!heading) {
                    size_t run = 1;
                    while (run <= 6 && start + run < text.size() && text[start + run] == '#') ++run;
                    if (run <= 6 && white_space_in_line(start + run)) heading = true;
                }
                break;
            case '-': case '*': case '+':
                if (!bullet && white_space_in_line(start + 1)) bullet = true;
                break;
            case '|':
                if (!table) {
                    const size_t next = find_either(text, start + 1, '|', '\n');
                    if (next < text.size() && text[next] == '|' && next != start + 1) table = true;
                }
                break;
            case '`':
                if (!fence && text.substr(start).starts_with("```")) fence = true;
                break;
            default:  // a digit
                if (!ordered) {
                    size_t end = start + 1;
                    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
                    if (end < text.size() && text[end] == '.' && white_space_in_line(end + 1)) ordered = true;
                }
                break;
        }
    }
};

// What the Markdown pass needs of up to 64 bytes of text at `p`, `available` bytes of which are
// there: line ends, stars, and the beginnings of lines where a sign may begin. No sign begins on
// an empty line, or where the line ends right after the first byte, or ("||") the table sign
// cannot hold.
struct LineMasks {
    uint64_t newlines = 0, stars = 0, starts = 0;
    size_t width = 0;
};

bool may_begin_sign(char c) {
    switch (c) {
        case '#': case '*': case '+': case '-': case '`': case '|':
            return true;
        default:
            return c >= '0' && c <= '9';
    }
}

uint32_t sign_bytes(const char* p) {
    return scan::equal(p, '#') | scan::equal(p, '*') | scan::equal(p, '+') | scan::equal(p, '-') |
           scan::equal(p, '`') | scan::equal(p, '|') | scan::in_range(p, '0', '9');
}

// `line_start_before`: the bytes begin a line. The masks of sign beginnings are only worked out
// where a line that is not empty begins, and stars only until bold is seen.
[[gnu::always_inline]] inline LineMasks line_masks(const char* p, size_t available, bool line_start_before, bool want_stars) {
    LineMasks m;
    constexpr size_t width = scan::wide_block;
    if (available > width) {  // the byte after them is there too
        m.width = width;
        m.newlines = scan::wide(p, [](const char* q) { return scan::equal(q, '\n'); });
        if (want_stars) m.stars = scan::wide(p, [](const char* q) { return scan::equal(q, '*'); });
        uint64_t starts = ((m.newlines << 1) | uint64_t(line_start_before)) & ~m.newlines;
        if (!starts) return m;
        const uint64_t pipes = scan::wide(p, [](const char* q) { return scan::equal(q, '|'); });
        const uint64_t next_newlines = (m.newlines >> 1) | uint64_t(p[width] == '\n') << (width - 1);
        const uint64_t next_pipes = (pipes >> 1) | uint64_t(p[width] == '|') << (width - 1);
        starts &= ~next_newlines & ~(pipes & next_pipes);
        if (!starts) return m;
        m.starts = starts & scan::wide(p, sign_bytes);
        return m;
    }
    m.width = available;
    uint64_t line_start = uint64_t(line_start_before);
    for (size_t k = 0; k < available; ++k) {
        const char c = p[k];
        const bool has_next = k + 1 < available;
        m.newlines |= uint64_t(c == '\n') << k;
        m.stars |= uint64_t(want_stars && c == '*') << k;
        const bool excluded = has_next && (p[k + 1] == '\n' || (c == '|' && p[k + 1] == '|'));
        m.starts |= uint64_t(line_start && may_begin_sign(c) && !excluded) << k;
        line_start = c == '\n';
    }
    return m;
}

}  // namespace

size_t white_space_length_at(std::string_view text, size_t pos) { return white_space_length(text, pos); }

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

std::string_view trim_link_tail(std::string_view token) { return strip_link_tail(token); }

namespace {

template <size_t (*next_occurrence)(std::string_view, size_t, const ShareHostSet&)>
std::optional<std::string> find_share_link_by(std::string_view text, const ShareHostSet& hosts) {
    // White_Space never holds "https://" and ends every token, so the text need not be trimmed
    // first: occurrences and token ends are the same. Occurrences inside one token (a share link
    // in another URL's query) share the token's end, so each token's end and trimmed end are found
    // once and the whole search stays a single pass.
    const char* p = text.data();
    size_t token_end = 0;
    size_t link_end = 0;
    // Each occurrence the scan cannot turn away is read in full, then the scan goes on after it.
    for (size_t pos = next_occurrence(text, 0, hosts); pos != std::string_view::npos;
         pos = next_occurrence(text, pos + 1, hosts)) {
        const size_t rest = pos + link_scheme.size();
        if (pos >= token_end) {
            token_end = find_white_space(text, rest);
            link_end = pos + strip_link_tail(text.substr(pos, token_end - pos)).size();
        }
        if (names_listed_host(std::string_view(p + rest, link_end - rest), hosts)) return std::string(p + pos, link_end - pos);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_share_link(std::string_view text, const ShareHostSet& hosts) {
    return find_share_link_by<next_occurrence>(text, hosts);
}

std::vector<LinkScan> link_scans_here() {
    std::vector<LinkScan> scans = {LinkScan::Portable};
#if defined(VELMO_HAVE_X86_MASKS)
    if (scan::have_avx2_masks()) scans.push_back(LinkScan::Avx2);
    if (scan::have_avx512_masks()) scans.push_back(LinkScan::Avx512);
#endif
    return scans;
}

std::optional<std::string> find_share_link_with(LinkScan scan, std::string_view text, const ShareHostSet& hosts) {
    switch (scan) {
#if defined(VELMO_HAVE_X86_MASKS)
        case LinkScan::Avx2:
            return find_share_link_by<next_occurrence_avx2>(text, hosts);
        case LinkScan::Avx512:
            return find_share_link_by<next_occurrence_avx512>(text, hosts);
#endif
        default:
            return find_share_link_by<next_occurrence_by_blocks>(text, hosts);
    }
}

int count_markdown_signs(std::string_view text) {
    MarkdownSigns signs{text};
    StarRuns stars;
    const char* p = text.data();
    const size_t n = text.size();
    bool line_starts_here = true;
    for (size_t i = 0; i < n;) {
        // Text without line ends and (until bold is seen) stars holds nothing to look at.
        if (!line_starts_here) {
            const char star = signs.bold ? '\n' : '*';
            if (i + scan::wide_block < n && !scan::any_equal_wide(p + i, '\n', star))
                i = skip_quiet_text(p, i + scan::wide_block, n, star);
        }
        const LineMasks m = line_masks(p + i, n - i, line_starts_here, !signs.bold);
        // Only the beginnings of lines that can show a sign are examined, and stars until bold is
        // seen: blank lines, "|" and "||" lines cost nothing of their own.
        const uint64_t starts = m.starts;
        line_starts_here = (m.newlines >> (m.width - 1)) & 1;
        i += m.width;
        if (starts) {
            for (uint64_t bits = starts; bits; bits &= bits - 1) signs.examine_line_at(i - m.width + scan::lowest(bits));
            if (signs.count() == 6) break;
        }
        if (m.stars) {  // empty once bold is seen
            for (uint64_t events = m.stars | m.newlines; events; events &= events - 1) {
                const unsigned k = scan::lowest(events);
                if (m.newlines >> k & 1)
                    stars.end_line();
                else if (stars.add(i - m.width + k))
                    signs.bold = true;
            }
            if (signs.count() == 6) break;
        } else if (m.newlines) {
            stars.end_line();
        }
    }
    return signs.count();
}

std::optional<ClipboardEntry> classify_clipboard_text(std::string_view text, const ShareHostSet& hosts) {
    if (auto link = find_share_link(text, hosts)) return ClipboardEntry{std::move(*link), ClipboardKind::Link};
    // Every sign needs a character that is not White_Space, so two signs mean the text is not blank.
    if (count_markdown_signs(text) >= 2) return ClipboardEntry{std::string(text), ClipboardKind::Markdown};
    return std::nullopt;
}

}  // namespace velmo
