// The administrator's install step through pkexec: a stand-in pkexec on PATH records its arguments
// and its input, and answers as the real one does when it grants, is refused or the step fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fakes/test_support.h"
#include "platform/updater/elevated_install.h"

namespace velmo {
namespace {

using fakes::read_file;
using fakes::ScopedEnv;
using fakes::TempDir;
using fakes::write_file;

// pkexec receives this as the program to run, so the arguments file must start with it.
const std::string program = "/opt/velmo/velmo-desktop";

// Writes an executable dir/bin/pkexec script. It writes each argument on its own line to
// dir/arguments and copies its input to dir/input. It then prints one line to stdout and one to
// stderr, and exits with status.
void stand_in_pkexec(const TempDir& dir, int status) {
    write_file(dir / "bin/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "arguments") + "'\n/bin/cat > '" +
                                       (dir / "input") + "'\necho 'first line'\necho 'last line' >&2\nexit " +
                                       std::to_string(status) + "\n");
    std::filesystem::permissions(dir / "bin/pkexec", std::filesystem::perms::owner_all);
}

TEST(ElevatedInstall, RunsOneFixedCommandWithTheUpdateOnItsInputAndReadsPkexecsAnswer) {
    const std::string not_writable = "程序所在的文件夹不可写: /opt/velmo";
    // Statuses 126 and 127 both give the not-writable text for the program's folder. Any other
    // nonzero status gives the failure text ending in the last stderr line.
    const std::pair<int, std::string> cases[] = {
        {0, ""},
        {126, not_writable},  // the authorisation was dismissed
        {127, not_writable},  // not authorised
        {1, "the administrator's install failed: last line"},
    };
    for (const auto& [status, error] : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir / "bin");
        ScopedEnv path("PATH", dir / "bin");
        stand_in_pkexec(dir, status);
        // The explicit length 14 keeps the NUL byte inside the package, along with its line break.
        auto installed = install_through_pkexec(program, "c2ln", std::string("package\n\0bytes", 14));
        if (error.empty())
            EXPECT_TRUE(installed) << installed.error().text;
        else
            EXPECT_EQ(installed ? "" : installed.error().text, error) << "status " << status;
        EXPECT_EQ(read_file(dir / "arguments"), program + "\n--install-update\n") << "status " << status;
        // The input is the signature, one line break and the unchanged package bytes: 4 + 1 + 14 =
        // 19 bytes.
        EXPECT_EQ(read_file(dir / "input"), std::string("c2ln\npackage\n\0bytes", 19)) << "status " << status;
    }
}

TEST(ElevatedInstall, WithoutPkexecTheFolderIsNotWritable) {
    TempDir dir;
    // PATH points only at an empty folder, so no pkexec can be found and the same not-writable
    // text results.
    ScopedEnv path("PATH", dir.path());
    auto installed = install_through_pkexec(program, "c2ln", "package");
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, "程序所在的文件夹不可写: /opt/velmo");
}

TEST(ElevatedInstall, TheInputSplitsAtTheFirstLineBreak) {
    // Only the first line break splits; later line breaks stay inside the package.
    auto parts = split_elevated_input("c2ln\npackage\nwith lines");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts.value().signature, "c2ln");
    EXPECT_EQ(parts.value().package, "package\nwith lines");
    EXPECT_FALSE(split_elevated_input("no line break"));
}

}  // namespace
}  // namespace velmo
