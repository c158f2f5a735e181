#include "clipboard/share_host_set.h"

#include <array>
#include <bit>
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

bool is_plain_lower(std::string_view host) {
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    return true;
}

}  // namespace

// A plain host as four words of its bytes, lower-cased and padded with zeros. No plain host is all
// zeros, so that key marks a free slot.
struct ShareHostSet::PlainKey {
    static constexpr size_t word_count = max_plain_length / 8;
    static_assert(word_count == 4, "the comparisons below name four words");
    std::array<uint64_t, word_count> words{};

    // Row n: the words of n bytes 0xFF, then zeros.
    static constexpr auto kept_words = [] {
        std::array<std::array<uint64_t, word_count>, max_plain_length + 1> rows{};
        for (size_t n = 0; n <= max_plain_length; ++n) {
            std::array<unsigned char, max_plain_length> bytes{};
            for (size_t i = 0; i < n; ++i) bytes[i] = 0xFF;
            rows[n] = std::bit_cast<std::array<uint64_t, word_count>>(bytes);
        }
        return rows;
    }();

    // From `length` plain bytes at `host`, with `max_plain_length` bytes readable there. Or-ing
    // 0x20 into a letter, digit, "." or "-" lower-cases it or leaves it as it is.
    static PlainKey of(const char* host, size_t length) {
        PlainKey key;
        const auto& kept = kept_words[length];
        for (size_t i = 0; i < word_count; ++i) {
            uint64_t word;
            std::memcpy(&word, host + 8 * i, sizeof word);
            key.words[i] = (word | 0x2020202020202020ull) & kept[i];
        }
        return key;
    }
    size_t hash() const {
        const uint64_t mixed = words[0] * 0x9E3779B97F4A7C15ull + words[1] * 0xC2B2AE3D27D4EB4Full +
                               words[2] * 0x165667B19E3779F9ull + words[3] * 0xD6E8FEB86659FD93ull;
        return size_t(mixed >> 32);
    }
    bool operator==(const PlainKey& other) const {
        return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) | (words[2] ^ other.words[2]) |
                (words[3] ^ other.words[3])) == 0;
    }
    bool empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
};

struct ShareHostSet::Table {
    std::vector<std::string> hosts;
    std::unordered_set<std::string, LoweredHash, LoweredEqual> lookup;
    // The plain hosts of up to `max_plain_length` bytes, open-addressed, at most half full.
    std::vector<PlainKey> plain;
    size_t plain_mask = 0;

    void insert_plain(const std::string& host) {
        char padded[max_plain_length] = {};
        std::memcpy(padded, host.data(), host.size());
        const PlainKey key = PlainKey::of(padded, host.size());
        size_t slot = key.hash() & plain_mask;
        while (!plain[slot].empty() && !(plain[slot] == key)) slot = (slot + 1) & plain_mask;
        plain[slot] = key;
    }
};

ShareHostSet::ShareHostSet() : ShareHostSet(std::vector<std::string>()) {}

ShareHostSet::ShareHostSet(std::vector<std::string> hosts) {
    auto table = std::make_shared<Table>();
    for (const std::string& host : hosts) {
        if (has_capital(host)) continue;
        table->lookup.insert(host);
        if (host.size() < m_lengths.size())
            m_lengths.set(host.size());
        else
            m_has_longer = true;
        if (host.size() <= max_plain_length) m_short_lengths |= uint64_t(1) << host.size();
    }
    size_t slots = 16;
    while (slots < 2 * table->lookup.size()) slots *= 2;
    table->plain.resize(slots);
    table->plain_mask = slots - 1;
    for (const std::string& host : table->lookup)
        if (!host.empty() && host.size() <= max_plain_length && is_plain_lower(host)) table->insert_plain(host);
    table->hosts = std::move(hosts);
    m_table = std::move(table);
}

const std::vector<std::string>& ShareHostSet::hosts() const { return m_table->hosts; }

bool ShareHostSet::contains_plain(const char* host, size_t length) const {
    const PlainKey key = PlainKey::of(host, length);
    const Table& table = *m_table;
    for (size_t slot = key.hash() & table.plain_mask;; slot = (slot + 1) & table.plain_mask) {
        if (table.plain[slot] == key) return true;
        if (table.plain[slot].empty()) return false;
    }
}

bool ShareHostSet::lookup(std::string_view host) const { return m_table->lookup.find(host) != m_table->lookup.end(); }

}  // namespace velmo
