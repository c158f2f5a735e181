// Which requests the pages' web process may send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <map>

#include "web_extension/request_guard.h"

namespace velmo {
namespace {

// Builds a zeroed socket address from a literal: text with a colon is IPv6, anything else IPv4; a
// literal inet_pton rejects fails the test instead of silently becoming an all-zero address.
sockaddr_storage address(const char* text) {
    sockaddr_storage storage{};
    if (std::strchr(text, ':')) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        EXPECT_EQ(inet_pton(AF_INET6, text, &v6->sin6_addr), 1) << text;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, text, &v4->sin_addr), 1) << text;
    }
    return storage;
}

TEST(RequestGuard, AddressesNoPageMayReach) {
    for (const char* text : {"127.0.0.1", "127.255.0.9", "0.0.0.0", "10.1.2.3", "172.16.0.1", "172.31.255.255",
                             "192.168.1.1", "169.254.169.254", "100.64.0.1", "192.0.0.8", "198.18.0.1", "224.0.0.1",
                             "255.255.255.255", "::1", "::", "fc00::1", "fd12:3456::1", "fe80::1", "fec0::1", "ff02::1",
                             "::ffff:127.0.0.1", "::ffff:192.168.0.1", "::127.0.0.1", "64:ff9b::a00:1", "2002:c0a8:101::1"}) {
        sockaddr_storage a = address(text);
        EXPECT_TRUE(is_non_public_address(reinterpret_cast<sockaddr*>(&a))) << text;
    }
    // fbff::1 sits just below fc00::/7, so unique-local addresses begin exactly there.
    for (const char* text : {"93.184.216.34", "8.8.8.8", "172.32.0.1", "172.15.255.255", "100.128.0.1", "192.169.0.1",
                             "11.0.0.1", "2606:4700::1111", "::ffff:8.8.8.8", "2002:808:808::1", "fbff::1"}) {
        sockaddr_storage a = address(text);
        EXPECT_FALSE(is_non_public_address(reinterpret_cast<sockaddr*>(&a))) << text;
    }
}

TEST(RequestGuard, RefusesPlainHttpAndHostsThatAreOrResolveToNonPublicAddresses) {
    const std::vector<std::string> trusted = {"https://127.0.0.1:47443", "https://127.0.0.2:47443", "https://files.example"};
    // A resolver table: rebound.example answers one public and one private address, and
    // files.example resolves privately but is a configured origin.
    const std::map<std::string, std::vector<const char*>> hosts = {
        {"127.0.0.1", {"127.0.0.1"}},       {"127.0.0.2", {"127.0.0.2"}},     {"::1", {"::1"}},
        {"images.example", {"93.184.216.34"}}, {"rebound.example", {"93.184.216.34", "10.0.0.7"}},
        {"router.example", {"192.168.1.1"}}, {"files.example", {"10.9.9.9"}}, {"v6.example", {"2606:4700::1111"}},
    };
    // Names missing from the table resolve to nothing, which the guard treats as unknown rather
    // than non-public.
    HostResolver resolve = [&](const std::string& host) {
        std::vector<sockaddr_storage> found;
        if (auto it = hosts.find(host); it != hosts.end())
            for (const char* text : it->second) found.push_back(address(text));
        return found;
    };
    // A trusted origin matches only with its exact port: :443 on https equals none, while 47444
    // instead of 47443 is refused. Any one private answer, as for rebound.example, refuses the
    // host, and localhost names are refused with no table entry. Plain http is refused even for a
    // trusted host and port.
    const std::pair<const char*, bool> cases[] = {
        {"velmo://localhost/assets/KaTeX_Main-Regular.woff2", true},
        {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", true},
        {"blob:velmo://localhost/5d1c", true},
        {"about:blank", true},
        {"https://images.example/cat.png", true},
        {"https://v6.example/cat.png", true},
        {"https://user@images.example:8443/cat.png?x#y", true},
        // The configured origins, on loopback or not.
        {"https://127.0.0.1:47443/user/index/login-panel-simple", true},
        {"https://127.0.0.2:47443/files/a.png", true},
        {"https://files.example/a.png", true},
        {"https://files.example:443/a.png", true},
        // Loopback or private, literally or by name, and plain http anywhere.
        {"https://127.0.0.1:8443/x.gif", false},
        {"https://127.0.0.1/x.gif", false},
        {"https://127.0.0.2:47444/x.gif", false},
        {"https://[::1]:8443/x.gif", false},
        {"https://router.example/reboot", false},
        {"https://rebound.example/x.gif", false},
        {"https://localhost/x.gif", false},
        {"https://img.localhost./x.gif", false},
        // Not resolvable where the guard runs: the network process resolves it.
        {"https://unknown.example/x.gif", true},
        {"http://127.0.0.1:8099/x.gif", false},
        {"http://images.example/cat.png", false},
        {"http://127.0.0.1:47443/user", false},
        {"ftp://images.example/cat.png", false},
        {"file:///etc/passwd", false},
        {"https:///x.gif", false},
        {"https://[::1/x.gif", false},
    };
    // Each URL is checked on its own; the label in the failure message names the case.
    for (const auto& [url, allowed] : cases) EXPECT_EQ(may_request(url, trusted, resolve), allowed) << url;
}

}  // namespace
}  // namespace velmo
