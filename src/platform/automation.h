#pragma once
// WebDriver control of the web views (`--automation`): only builds configured for tests honour
// it; a release build ignores the flag.
#include <string>
#include <vector>

namespace velmo {

enum class BuildKind { Release, Test };

bool automation_requested(const std::vector<std::string>& args, BuildKind build);

// This program's own kind, as CMake configured it (VELMO_TEST_BUILD).
BuildKind this_build();

}  // namespace velmo
