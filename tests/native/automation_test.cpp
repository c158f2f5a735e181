// Which builds honour `--automation`.
#include <gtest/gtest.h>

#include "platform/automation.h"

namespace velmo {
namespace {

// Only the exact argument --automation counts, and only in a Test build. Release ignores it, and
// --automation=1 is not recognised at all.
TEST(Automation, OnlyTestBuildsHonourTheFlag) {
    using Args = std::vector<std::string>;
    const std::tuple<Args, BuildKind, bool> cases[] = {
        {{"velmo-desktop", "--automation"}, BuildKind::Test, true},
        {{"velmo-desktop", "--automation"}, BuildKind::Release, false},
        {{"velmo-desktop"}, BuildKind::Test, false},
        {{"velmo-desktop", "--automation=1"}, BuildKind::Test, false},
    };
    for (const auto& [args, build, expected] : cases)
        EXPECT_EQ(automation_requested(args, build), expected) << args.back() << (build == BuildKind::Test ? " test" : " release");
}

}  // namespace
}  // namespace velmo
