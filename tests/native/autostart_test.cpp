// Start at login: the XDG autostart entry, for real, in a temporary XDG_CONFIG_HOME.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fakes/fake_app_shell.h"
#include "fakes/test_support.h"
#include "lib/commands/dispatch.h"
#include "platform/posix/xdg_autostart.h"

namespace velmo {
namespace {

using fakes::ScopedEnv;
using fakes::TempDir;

// The entry's Exec must name the running binary, which is read from /proc/self/exe. This ties the
// test to Linux.
std::string own_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Members are initialised in declaration order. The temporary folder exists first, then
// XDG_CONFIG_HOME points at it, so the entry path and every write stay inside the test folder.
struct AutostartFixture {
    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
    fakes::FakeApp app{0};
    std::string entry = config / "autostart/Velmo.desktop";

    // Login items are registered under the name Velmo with no extra arguments, before any command
    // is dispatched.
    AutostartFixture() { EXPECT_TRUE(register_login_items(app.handle, {"Velmo", {}}).ok()); }

    Json call(const char* command, Json args = Json::object()) {
        auto captured = fakes::make_call(command, std::move(args));
        // dispatch_command must report that the command was handled, and the reply is then read
        // from the captured channel.
        EXPECT_TRUE(dispatch_command(app.handle, captured.call));
        return *captured.reply_within();
    }
};

// The command line a desktop would run for the entry's Exec key, parsed the way GLib does:
// string escapes by the key file, "%%" as a literal percent, then the quoting.
std::vector<std::string> exec_argv(const std::string& entry_text) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_data(file, entry_text.c_str(), entry_text.size(), G_KEY_FILE_NONE, nullptr));
    g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    EXPECT_TRUE(exec);
    std::string line = exec ? exec : "";
    // Each %% loses one %, and the search resumes after the kept character. For example, %%%%
    // becomes %%, not %.
    for (size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) line.erase(at, 1);
    gchar** argv = nullptr;
    std::vector<std::string> out;
    // If the quoting fails to parse, the result is an empty argv, which shows up as a mismatch
    // rather than a crash.
    if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr))
        for (gchar** arg = argv; *arg; ++arg) out.emplace_back(*arg);
    g_strfreev(argv);
    return out;
}

TEST(Autostart, EnabledTwiceThenQueriedTrueUntilDisabled) {
    AutostartFixture fixture;
    EXPECT_EQ(fixture.call("is_autostart_enabled")["value"], false);
    // Enabling twice must succeed both times, with a null value each time.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fixture.call("set_autostart_enabled", {{"enabled", true}})["value"], nullptr);
    ASSERT_TRUE(std::filesystem::is_regular_file(fixture.entry));
    const std::string text = fakes::read_file(fixture.entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Velmo\n"), std::string::npos) << text;
    // The Exec line must parse back to exactly the program's own path, since no arguments were
    // registered.
    EXPECT_EQ(exec_argv(text), std::vector<std::string>{own_path()});
    // Nothing is left beside the entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fixture.config / "autostart"), {}), 1);
    // Repeated queries keep answering true, so a query does not change the entry.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fixture.call("is_autostart_enabled")["value"], true);

    // Disabling deletes the entry file. Disabling again when no entry exists still succeeds with a
    // null value.
    EXPECT_EQ(fixture.call("set_autostart_enabled", {{"enabled", false}})["value"], nullptr);
    EXPECT_FALSE(std::filesystem::exists(fixture.entry));
    EXPECT_EQ(fixture.call("is_autostart_enabled")["value"], false);
    EXPECT_EQ(fixture.call("set_autostart_enabled", {{"enabled", false}})["value"], nullptr);
}

TEST(Autostart, AWrongTypeLeavesTheEntryUntouched) {
    AutostartFixture fixture;
    // The string "true" is the wrong type. The call fails and no entry is written.
    EXPECT_EQ(fixture.call("set_autostart_enabled", {{"enabled", "true"}})["ok"], false);
    EXPECT_FALSE(std::filesystem::exists(fixture.entry));
}

TEST(Autostart, AnEntrySwitchedOffByTheDesktopCountsAsDisabled) {
    AutostartFixture fixture;
    std::filesystem::create_directories(fixture.config / "autostart");
    // An entry with either of these keys counts as disabled even though the file exists.
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        fakes::write_file(fixture.entry, "[Desktop Entry]\nType=Application\nExec=velmo\n" + std::string(off) + "\n");
        EXPECT_EQ(fixture.call("is_autostart_enabled")["value"], false) << off;
    }
    // Enabling rewrites it.
    fixture.call("set_autostart_enabled", {{"enabled", true}});
    EXPECT_EQ(fixture.call("is_autostart_enabled")["value"], true);
}

// A plain file where the autostart folder belongs makes enabling fail. The error must carry that
// path and the system's text, and the state must still read as disabled.
TEST(Autostart, FailuresCarryTheSystemsText) {
    AutostartFixture fixture;
    fakes::write_file(fixture.config / "autostart", "a file where the folder belongs");
    std::string error = fixture.call("set_autostart_enabled", {{"enabled", true}})["error"];
    EXPECT_NE(error.find(fixture.config / "autostart"), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_EQ(fixture.call("is_autostart_enabled")["value"], false);
}

TEST(DesktopExec, ProgramPathsSurviveTheDesktopsParsing) {
    // These paths cover quotes, shell metacharacters, backslashes, percent signs, control
    // characters and non-ASCII. Each must come back as exactly two arguments: the path and
    // "--flag=a b".
    const std::vector<std::string> paths = {
        "/opt/Velmo/velmo-desktop", "/home/u/My Apps/velmo", "/a\"b", "/a$HOME`id`", "/back\\slash",
        "/100% sure/%u", "/semi;colon & pipe|<>~*?#()'", "/new\nline\ttab", "/中文/程序"};
    for (const auto& path : paths) {
        std::string text = autostart_entry_text("Velmo", {path, "--flag=a b"});
        EXPECT_EQ(exec_argv(text), (std::vector<std::string>{path, "--flag=a b"})) << text;
    }
    EXPECT_EQ(desktop_exec_argument("/usr/bin/velmo"), "\"/usr/bin/velmo\"");
    EXPECT_EQ(desktop_exec_argument("/a\\b$"), "\"/a\\\\\\\\b\\\\$\"");
    // A literal % is doubled, which exec_argv above undoes.
    EXPECT_EQ(desktop_exec_argument("50%"), "\"50%%\"");
}

// A LoginItems service put into the registry first is kept as it is; registering does not replace
// it.
TEST(Autostart, RegisteringKeepsAServiceRegisteredBefore) {
    fakes::FakeApp app{0};
    auto first = std::make_shared<XdgAutostart>("Other", std::vector<std::string>{"/x"});
    app.registry->put<LoginItems>(first);
    ASSERT_TRUE(register_login_items(app.handle, {"Velmo", {}}).ok());
    EXPECT_EQ(app.handle.managed_state<LoginItems>(), first);
}

}  // namespace
}  // namespace velmo
