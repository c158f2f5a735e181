/*
 * Builds a host set from a list and answers lookups in it. The constructor drops hosts with
 * capitals and records the lengths of the rest in the length bits. It keeps the remaining hosts in
 * a case-insensitive hash set, and the plain lower-case ones of up to 32 bytes also as word keys
 * in an open-addressed table behind a bit filter. Raw pointers into that shared table are cached
 * so the inline `contains_plain` reads it directly.
 */
#include "clipboard/share_host_set.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace velmo {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_capital(std::string_view text) {
    for (char c : text)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

// Hash and equality that lower-case ASCII on the fly; the stored hosts have no capitals, so
// comparing lowered texts is comparing the lowered host with a stored one exactly.
struct LoweredHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
        // Hashing the lowered bytes makes texts that `LoweredEqual` calls equal hash alike, which
        // the transparent string_view lookup relies on.
        uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (char c : text) hash = (hash ^ static_cast<unsigned char>(ascii_lower(c))) * 1099511628211ull;
        return size_t(hash);
    }
};

struct LoweredEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
        return true;
    }
};

// ASCII letters of either case, digits, "." and "-".
bool is_plain(std::string_view host) {
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    return true;
}

bool is_plain_lower(std::string_view host) {
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    return true;
}

}  // namespace

struct ShareHostSet::Table {
    std::vector<std::string> hosts;
    std::unordered_set<std::string, LoweredHash, LoweredEqual> lookup;
    // The plain hosts of up to `max_plain_length` bytes, open-addressed, at most half full.
    std::vector<PlainHostKey> plain;
    size_t plain_mask = 0;
    // The filter in front of them: 64 bits for each plain host, at least 1024.
    std::vector<uint64_t> filter;
    unsigned filter_shift = 0;

    void size_plain(size_t count) {
        // For example, 100 hosts give 256 slots, at least twice the count. Their 64 × 100 = 6400
        // filter bits round up to 2^13, which is 128 words with shift 51, so `mixed() >> 51` is a
        // bit index below 8192.
        size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        plain.resize(slots);
        plain_mask = slots - 1;
        unsigned filter_bits_log2 = 10;
        while ((size_t(1) << filter_bits_log2) < 64 * count) ++filter_bits_log2;
        filter.resize((size_t(1) << filter_bits_log2) / 64);
        filter_shift = 64 - filter_bits_log2;
    }

    void insert_plain(const std::string& host) {
        // The key reads `max_plain_length` bytes, so the host is copied into a zeroed buffer of
        // that size; only hosts of at most that length reach here.
        char padded[max_plain_length] = {};
        std::memcpy(padded, host.data(), host.size());
        const PlainHostKey key = PlainHostKey::of(padded, host.size());
        size_t slot = key.hash() & plain_mask;
        while (!plain[slot].empty() && !(plain[slot] == key)) slot = (slot + 1) & plain_mask;
        plain[slot] = key;
        // The same top bits that `contains_plain` tests pick the filter bit here.
        const uint64_t bit = key.mixed() >> filter_shift;
        filter[bit / 64] |= uint64_t(1) << (bit % 64);
    }
};

ShareHostSet::ShareHostSet() : ShareHostSet(std::vector<std::string>()) {}

ShareHostSet::ShareHostSet(std::vector<std::string> hosts) {
    auto table = std::make_shared<Table>();
    for (const std::string& host : hosts) {
        // A host with capitals stays out of the lookup and the lengths, so it never matches,
        // though it stays in `hosts()`.
        if (has_capital(host)) continue;
        table->lookup.insert(host);
        if (host.size() < m_lengths.size())
            m_lengths.set(host.size());
        else
            m_has_longer = true;
        if (host.size() <= max_plain_length) m_short_lengths |= uint64_t(1) << host.size();
    }
    table->size_plain(table->lookup.size());
    for (const std::string& host : table->lookup) {
        // Any empty, longer or non-plain host clears `m_only_plain`, so lookups of non-plain texts
        // fall back to the hash set.
        if (!host.empty() && host.size() <= max_plain_length && is_plain_lower(host))
            table->insert_plain(host);
        else
            m_only_plain = false;
    }
    table->hosts = std::move(hosts);
    // These pointers stay valid while any copy holds the shared table, which nothing changes after
    // this point.
    m_plain_slots = table->plain.data();
    m_plain_mask = table->plain_mask;
    m_plain_filter = table->filter.data();
    m_filter_shift = table->filter_shift;
    m_table = std::move(table);
}

const std::vector<std::string>& ShareHostSet::hosts() const { return m_table->hosts; }

bool ShareHostSet::contains_lowered(std::string_view host) const {
    if (!may_hold_length(host.size())) return false;
    // Capitals pass `is_plain` because the key lower-cases by or-ing 0x20; "Example.COM", for
    // instance, takes the word path.
    if (!host.empty() && host.size() <= max_plain_length && is_plain(host)) {
        char padded[max_plain_length] = {};
        std::memcpy(padded, host.data(), host.size());
        return contains_plain(padded, host.size());
    }
    // When every matchable host is plain and short, a text that is neither cannot match, so the
    // hash set is skipped.
    return !m_only_plain && lookup(host);
}

bool ShareHostSet::lookup(std::string_view host) const { return m_table->lookup.find(host) != m_table->lookup.end(); }

}  // namespace velmo
