#pragma once
// Semantic versions and their precedence (semver 2.0.0): releases above their pre-releases,
// pre-release identifiers compared one by one, build metadata ignored.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // the dot-separated identifiers after "-"
    std::string build;                    // after "+"; no part of precedence

    std::string text() const;  // without a leading "v"
};

// Parses "1.2.3", "1.2.3-rc.1+build.5"; a leading "v" is accepted, as release tags carry it.
// Anything else (missing parts, leading zeros, empty identifiers, overflow) yields nothing.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: negative, zero or positive like a three-way comparison.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace velmo
