#pragma once
// The link search written straight from its rules, one step at a time and with no care for speed,
// for the fuzz target and the native tests to check the real one against.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/classify.h"

namespace velmo::reference {

// A port the URL parser accepts: nothing, or digits whose value is at most 65535.
inline bool valid_port(std::string_view port) {
    unsigned long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

inline std::optional<std::string> share_link(std::string_view text, const std::vector<std::string>& hosts) {
    const auto listed = [&hosts](const std::string& host) {
        for (const std::string& entry : hosts)
            if (entry == host) return true;
        return false;
    };
    const std::string_view trimmed = trim_white_space(text);
    for (size_t pos = trimmed.find("https://"); pos != std::string_view::npos; pos = trimmed.find("https://", pos + 1)) {
        size_t end = pos;
        while (end < trimmed.size() && white_space_length_at(trimmed, end) == 0) ++end;
        const std::string_view token = trim_link_tail(trimmed.substr(pos, end - pos));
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

}  // namespace velmo::reference
