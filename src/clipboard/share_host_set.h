#pragma once
// The share hosts as the watcher looks them up: the list as it was given (order, repeats and all)
// and a hash table of it, so that a host is found in constant time however long the list is; the
// plain ones (letters, digits, "." and "-", up to 32 bytes) also by whole words, for the link search.
// Copies share one immutable table, so the watcher's copy per changed text costs nothing.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/plain_host_key.h"

namespace velmo {

class ShareHostSet {
public:
    // The most hosts `set_ai_share_hosts` takes: far more than any platform list, few enough that a
    // page cannot make every clipboard change expensive.
    static constexpr size_t max_hosts = 1024;

    ShareHostSet();
    ShareHostSet(std::vector<std::string> hosts);  // NOLINT: a list of hosts is a host set
    ShareHostSet(std::initializer_list<std::string> hosts) : ShareHostSet(std::vector<std::string>(hosts)) {}

    const std::vector<std::string>& hosts() const;
    // Whether `host`, ASCII-lower-cased, is one of the hosts exactly. A listed host with capitals
    // never matches. Most texts are turned away by their length alone, without hashing; plain
    // ones are looked up by words, and others only when some host that can match is not plain.
    bool contains_lowered(std::string_view host) const;
    // Whether every host that can match is plain (lower case) and up to `max_plain_length` bytes.
    bool only_plain() const { return m_only_plain; }
    // Whether some host that can match is `length` bytes long.
    bool may_hold_length(size_t length) const { return length < m_lengths.size() ? m_lengths[length] : m_has_longer; }

    // The longest host `contains_plain` takes.
    static constexpr size_t max_plain_length = PlainHostKey::max_length;
    // Bit n: some host that can match is n bytes long, for n up to `max_plain_length`.
    uint64_t short_length_bits() const { return m_short_lengths; }
    // Whether the `length` bytes at `host`, ASCII-lower-cased, are one of the hosts, for 1 to
    // `max_plain_length` bytes that are all ASCII letters, digits, "." and "-", with
    // `max_plain_length` bytes readable at `host`. Looked up by whole words instead of byte by byte.
    // Inline, so that the link search keeps its registers.
    [[gnu::always_inline]] bool contains_plain(const char* host, size_t length) const {
        // Most unlisted hosts are turned away by one bit of a sparse filter, whatever bytes they
        // share with a listed one, without a branch that depends on the table's layout.
        const PlainHostKey key = PlainHostKey::of(host, length);
        const uint64_t mixed = key.mixed();
        const uint64_t bit = mixed >> m_filter_shift;
        if (!(m_plain_filter[bit / 64] >> (bit % 64) & 1)) [[likely]] return false;
        for (size_t slot = size_t(mixed >> 32) & m_plain_mask;; slot = (slot + 1) & m_plain_mask) {
            if (m_plain_slots[slot] == key) return true;
            if (m_plain_slots[slot].empty()) return false;
        }
    }

    friend bool operator==(const ShareHostSet& a, const ShareHostSet& b) { return a.hosts() == b.hosts(); }

private:
    bool lookup(std::string_view host) const;

    struct Table;
    std::shared_ptr<const Table> m_table;
    // The table's plain hosts, open-addressed, at most half full.
    const PlainHostKey* m_plain_slots = nullptr;
    size_t m_plain_mask = 0;
    // Bit h is set when some plain host's key, mixed and shifted right by `m_filter_shift`, is h;
    // at most one bit in 64 is set.
    const uint64_t* m_plain_filter = nullptr;
    unsigned m_filter_shift = 0;
    std::bitset<256> m_lengths;  // of the hosts that can match, up to 255 bytes
    bool m_has_longer = false;
    bool m_only_plain = true;
    uint64_t m_short_lengths = 0;
};

}  // namespace velmo
