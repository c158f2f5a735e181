/*
 * Honours --automation only in a test build; the build kind comes from the configured flag.
 */
#include "platform/automation.h"

#include <algorithm>

#include "app_config.h"

namespace velmo {

bool automation_requested(const std::vector<std::string>& args, BuildKind build) {
    return build == BuildKind::Test && std::find(args.begin(), args.end(), "--automation") != args.end();
}

BuildKind this_build() { return config::test_build ? BuildKind::Test : BuildKind::Release; }

}  // namespace velmo
