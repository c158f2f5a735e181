#pragma once
// Which requests a page's web process may send: the application's own scheme and in-page data,
// the configured origins (the service and its file hosts, which may sit on loopback), and https
// to public addresses. Plain http and any host that is, or resolves here to, a loopback, private,
// link-local, unique-local or otherwise non-public address are refused, so that text a stranger
// wrote cannot make the program reach this machine or its network. A name that cannot be
// resolved here goes on (see may_request).
#include <sys/socket.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// Whether `address` (IPv4 or IPv6) is one no page may reach.
bool is_non_public_address(const sockaddr* address);

// The host's addresses (an address literal's own); empty when it cannot be resolved.
using HostResolver = std::function<std::vector<sockaddr_storage>(const std::string& host)>;

// The system's resolver (getaddrinfo).
std::vector<sockaddr_storage> resolve_host(const std::string& host);

// `trusted_origins`: "https://host[:port]" texts whose requests always go through.
bool may_request(std::string_view url, const std::vector<std::string>& trusted_origins, const HostResolver& resolve);

}  // namespace velmo
