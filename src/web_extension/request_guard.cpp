#include "web_extension/request_guard.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace velmo {

namespace {

bool non_public_v4(uint32_t a) {  // host byte order
    auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8)         // "this network", 0.0.0.0
           || in(0x0a000000, 8)      // private
           || in(0x64400000, 10)     // shared (carrier-grade NAT)
           || in(0x7f000000, 8)      // loopback
           || in(0xa9fe0000, 16)     // link-local
           || in(0xac100000, 12)     // private
           || in(0xc0000000, 24)     // protocol assignments
           || in(0xc0a80000, 16)     // private
           || in(0xc6120000, 15)     // benchmarking
           || in(0xe0000000, 4)      // multicast
           || in(0xf0000000, 4);     // reserved, broadcast
}

uint32_t v4_at(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool non_public_v6(const unsigned char* b) {
    static const unsigned char zero[16] = {};
    if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;  // unspecified, loopback
    const bool mapped = std::memcmp(b, zero, 10) == 0 && b[10] == 0xff && b[11] == 0xff;
    const bool compatible = std::memcmp(b, zero, 12) == 0;
    const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && std::memcmp(b + 4, zero, 8) == 0;
    if (mapped || compatible || nat64) return non_public_v4(v4_at(b + 12));
    if (b[0] == 0x20 && b[1] == 0x02) return non_public_v4(v4_at(b + 2));  // 6to4
    return (b[0] & 0xfe) == 0xfc                        // unique-local
           || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)   // link-local
           || (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0)   // site-local (deprecated)
           || b[0] == 0xff;                             // multicast
}

struct Authority {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 without brackets
    std::string port;    // the scheme's default when the URL names none
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::optional<Authority> authority_of(std::string_view url) {
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    Authority result{lower(url.substr(0, colon)), {}, {}};
    std::string_view rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view port;
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        result.host = lower(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (rest.starts_with(':')) port = rest.substr(1);
        else if (!rest.empty()) return std::nullopt;
    } else {
        const size_t port_colon = rest.find(':');
        result.host = lower(rest.substr(0, port_colon));
        if (port_colon != std::string_view::npos) port = rest.substr(port_colon + 1);
    }
    if (result.host.ends_with('.')) result.host.pop_back();  // the root's dot names the same host
    if (result.host.empty()) return std::nullopt;
    result.port = !port.empty() ? std::string(port) : result.scheme == "https" ? "443" : result.scheme == "http" ? "80" : "";
    return result;
}

bool same_origin(const Authority& a, const Authority& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

bool is_non_public_address(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return non_public_v4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return non_public_v6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
    return true;
}

std::vector<sockaddr_storage> resolve_host(const std::string& host) {
    std::vector<sockaddr_storage> found;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return found;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
        found.push_back(address);
    }
    freeaddrinfo(list);
    return found;
}

bool may_request(std::string_view url, const std::vector<std::string>& trusted_origins, const HostResolver& resolve) {
    for (std::string_view scheme : {"velmo:", "data:", "blob:", "about:"})
        if (lower(url.substr(0, scheme.size())) == scheme) return true;
    const auto target = authority_of(url);
    if (!target) return false;
    for (const std::string& origin : trusted_origins)
        if (auto trusted = authority_of(origin); trusted && same_origin(*trusted, *target)) return true;
    if (target->scheme != "https") return false;
    // "localhost" and its subdomains are loopback whatever the resolver says.
    if (target->host == "localhost" || target->host.ends_with(".localhost")) return false;
    // An address literal is its own answer; a name is looked up where it can be. WebKit's sandbox
    // gives the web process no network of its own, so there only the system's host table answers
    // (a name it lacks is left to the network process, which resolves it to connect).
    const auto addresses = resolve(target->host);
    return std::none_of(addresses.begin(), addresses.end(), [](const sockaddr_storage& address) {
        return is_non_public_address(reinterpret_cast<const sockaddr*>(&address));
    });
}

}  // namespace velmo
