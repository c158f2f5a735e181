// Version precedence as semver orders it, and what counts as a version at all.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/updater/semver.h"

namespace velmo {
namespace {

struct Ordered {
    const char* lower;
    const char* higher;
};

// Lets gtest print a failing pair as "lower < higher" instead of raw bytes.
void PrintTo(const Ordered& pair, std::ostream* out) { *out << pair.lower << " < " << pair.higher; }

class SemverOrder : public testing::TestWithParam<Ordered> {};

TEST_P(SemverOrder, LowerRanksBelowHigher) {
    auto lower = parse_semver(GetParam().lower);
    auto higher = parse_semver(GetParam().higher);
    ASSERT_TRUE(lower && higher);
    // Both directions are checked, so the order holds whichever argument comes first.
    EXPECT_TRUE(compare_semver(*lower, *higher) < 0);
    EXPECT_TRUE(compare_semver(*higher, *lower) > 0);
}

// The pairs cover numeric rather than text order (1.0.9 below 1.0.10), a prerelease ranking below
// its release, numeric identifiers below alphanumeric ones, a longer prerelease above its prefix,
// and an accepted leading v.
INSTANTIATE_TEST_SUITE_P(Table, SemverOrder,
                         testing::Values(Ordered{"1.0.0", "1.0.1"}, Ordered{"1.0.9", "1.0.10"},
                                         Ordered{"1.0.0", "1.0.10"}, Ordered{"1.0.0-beta", "1.0.0"},
                                         Ordered{"1.0.0", "2.0.0-rc.1"}, Ordered{"2.0.0-rc.1", "2.0.0"},
                                         Ordered{"1.9.9", "1.10.0"}, Ordered{"1.0.0-alpha", "1.0.0-alpha.1"},
                                         Ordered{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                         Ordered{"1.0.0-beta.2", "1.0.0-beta.11"},
                                         Ordered{"1.0.0-rc.1", "1.0.0-rc.1.0"}, Ordered{"1.0.0", "v1.0.1"},
                                         Ordered{"0.9.0", "1.0.0"}),
                         [](const testing::TestParamInfo<Ordered>& info) {
                             // Test names allow only letters, digits and underscores, so
                             // 1.0.0-beta below 1.0.0 becomes 1_0_0_beta_below_1_0_0.
                             std::string name = std::string(info.param.lower) + "_below_" + info.param.higher;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Semver, EqualPrecedence) {
    // Build metadata after + does not count in precedence, and neither does a leading v.
    const std::pair<const char*, const char*> equal[] = {
        {"1.0.0", "1.0.0"}, {"1.0.0", "v1.0.0"}, {"1.0.0+build.1", "1.0.0+build.2"}, {"1.0.0-rc.1", "1.0.0-rc.1+x"}};
    for (const auto& [a, b] : equal) {
        auto x = parse_semver(a), y = parse_semver(b);
        ASSERT_TRUE(x && y) << a << " " << b;
        EXPECT_TRUE(compare_semver(*x, *y) == 0) << a << " " << b;
    }
}

TEST(Semver, TextDropsTheLeadingV) {
    // text() keeps the prerelease and build parts but not the v.
    EXPECT_EQ(parse_semver("v1.2.0")->text(), "1.2.0");
    EXPECT_EQ(parse_semver("2.0.0-rc.1+b.7")->text(), "2.0.0-rc.1+b.7");
}

TEST(Semver, GarbageIsNoVersion) {
    // Refused: too few or too many parts, leading zeros, empty identifiers or metadata, characters
    // outside the allowed set, an uppercase V, surrounding spaces, a doubled v and a sign.
    for (const char* text : {"", "garbage", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-rc..1",
                             "1.0.0-01", "1.0.0+", "1.0.0-rc_1", "V1.0.0", " 1.0.0", "1.0.0 ", "1.0.x",
                             "vv1.0.0", "-1.0.0", "18446744073709551616.0.0"})
        EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace velmo
