// The credential store against a real Secret Service (gnome-keyring in a private D-Bus session)
// and without one. Each check runs in a child process of this test binary, started in its own
// session, so that a "restart" is a new process talking to a new keyring daemon.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/secret/keyring_commands.h"
#include "policy_call_helpers.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* access_token = "acc3ss-T0KEN-7f1c0e";
constexpr const char* refresh_token = "r3fresh-T0KEN-91ab44";

// One phase, run in the child: returns the process's exit status.
int run_phase(std::string_view phase) {
    testing::TestBridge bridge(std::make_shared<const AccessPolicy>(built_in_access_policy()));
    register_keyring_commands(bridge.commands(), std::make_shared<CredentialStore>("com.velmo.desktop.test", std::chrono::seconds(10)),
                              [](std::function<void()> task) { std::thread(std::move(task)).detach(); });
    auto call = [&](const char* command, Json args) { return bridge.call(command, std::move(args)); };
    auto fail = [](const std::string& why) {
        std::printf("phase failed: %s\n", why.c_str());
        return 1;
    };
    if (phase == "write") {
        for (auto [name, value] : {std::pair{"access_token", access_token}, std::pair{"refresh_token", ""}, std::pair{"refresh_token", refresh_token}})
            if (auto r = call("keyring|set", {{"name", name}, {"value", value}}); !r.ok) return fail(r.error);
        return 0;
    }
    if (phase == "read-and-delete") {
        auto a = call("keyring|get", {{"name", "access_token"}});
        auto r = call("keyring|get", {{"name", "refresh_token"}});
        if (!a.ok || a.value != access_token) return fail("access token not read back: " + a.error);
        if (!r.ok || r.value != refresh_token) return fail("refresh token not read back: " + r.error);
        for (const char* name : {"access_token", "refresh_token"})
            if (auto d = call("keyring|delete", {{"name", name}}); !d.ok) return fail(d.error);
        if (auto d = call("keyring|delete", {{"name", "access_token"}}); !d.ok) return fail("deleting nothing failed: " + d.error);
        return 0;
    }
    if (phase == "gone") {
        for (const char* name : {"access_token", "refresh_token"}) {
            auto g = call("keyring|get", {{"name", name}});
            if (!g.ok || !g.value.is_null()) return fail(std::string(name) + " still stored");
        }
        if (call("keyring|get", {{"name", "other_secret"}}).ok) return fail("an item other than the two tokens was reachable");
        return 0;
    }
    if (phase == "absent") {
        // Every operation fails with an error of the credential store, and none takes long.
        const std::pair<const char*, Json> calls[] = {{"keyring|set", {{"name", "access_token"}, {"value", access_token}}},
                                                      {"keyring|get", {{"name", "access_token"}}},
                                                      {"keyring|delete", {{"name", "access_token"}}}};
        for (const auto& [command, args] : calls) {
            auto r = call(command, args);
            if (r.ok) return fail(std::string(command) + " succeeded without a Secret Service");
            if (r.error.find("credential store") == std::string::npos) return fail("unexpected error: " + r.error);
            std::printf("%s: %s\n", command, r.error.c_str());
        }
        return 0;
    }
    if (phase == "locked") {
        // A service whose keyring cannot be unlocked: nothing is written, and nothing is read.
        auto set = call("keyring|set", {{"name", "access_token"}, {"value", access_token}});
        if (set.ok || set.error.find("credential store") == std::string::npos) return fail("write did not fail cleanly: " + set.error);
        auto get = call("keyring|get", {{"name", "access_token"}});
        if (get.ok && !get.value.is_null()) return fail("a token was read");
        std::printf("keyring|set: %s\n", set.error.c_str());
        return 0;
    }
    return fail("unknown phase");
}

// Runs a phase before main() when this binary was started as a child.
const bool child_ran = [] {
    if (const char* phase = std::getenv("VELMO_KEYRING_PHASE")) {
        int status = run_phase(phase);
        std::fflush(stdout);
        std::_Exit(status);
    }
    return false;
}();

struct Output {
    int status;
    std::string text;
};

Output run(const std::string& command) {
    Output out{-1, ""};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
    out.status = ::pclose(pipe);
    return out;
}

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v dbus-run-session gnome-keyring-daemon").status != 0) GTEST_SKIP() << "no D-Bus session tools";
        // A daemon that a session leaves behind becomes this process's child, so that it can be waited for.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        home = fs::temp_directory_path() / ("velmo-keyring-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override {
        reap_descendants();
        if (!home.empty()) fs::remove_all(home);
    }

    // A fresh session bus with an unlocked login keyring kept under `home`.
    Output in_keyring_session(const std::string& phases) {
        std::string script = "echo -n test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3;";
        for (size_t at = 0; at < phases.size();) {
            size_t end = phases.find(' ', at);
            script += " VELMO_KEYRING_PHASE=" + phases.substr(at, end - at) + " \"$0\" || exit 4;";
            at = end == std::string::npos ? phases.size() : end + 1;
        }
        Output out = run("env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + home.string() + " XDG_DATA_HOME=" + (home / "data").string() +
                         " XDG_RUNTIME_DIR=" + home.string() + " dbus-run-session -- sh -c '" + script + "' " + self());
        // The keyring daemon leaves the session as a process of its own and goes on writing and
        // renaming its files under `home` until it notices that the bus is gone: wait for it.
        reap_descendants();
        return out;
    }

    // This process adopts what its children leave running (see SetUp); waits for all of it to end.
    static void reap_descendants() {
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
    }

    fs::path home;
};

TEST_F(KeyringTest, TokensAreWrittenReadBackAfterARestartAndDeleted) {
    auto wrote = in_keyring_session("write");
    ASSERT_EQ(wrote.status, 0) << wrote.text;
    // A new keyring daemon and a new process: the tokens are still there.
    auto read = in_keyring_session("read-and-delete");
    ASSERT_EQ(read.status, 0) << read.text;
    auto gone = in_keyring_session("gone");
    EXPECT_EQ(gone.status, 0) << gone.text;
    for (const auto& output : {wrote.text, read.text, gone.text}) {
        EXPECT_EQ(output.find(access_token), std::string::npos);
        EXPECT_EQ(output.find(refresh_token), std::string::npos);
    }
}

TEST_F(KeyringTest, NoTokenLandsInAPlainFile) {
    auto wrote = in_keyring_session("write");
    ASSERT_EQ(wrote.status, 0) << wrote.text;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find(access_token), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(refresh_token), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 0u);  // the keyring itself was written, encrypted
}

TEST_F(KeyringTest, WithoutASecretServiceTheOperationsFailCleanly) {
    const std::string environment = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + home.string() + " XDG_RUNTIME_DIR=" + home.string();
    // No session bus at all.
    auto no_bus = run(environment + " DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string() +
                      " VELMO_KEYRING_PHASE=absent " + self());
    EXPECT_EQ(no_bus.status, 0) << no_bus.text;
    // A session bus whose keyring is locked and cannot ask for its password.
    auto locked = run(environment + " dbus-run-session -- env VELMO_KEYRING_PHASE=locked " + self());
    EXPECT_EQ(locked.status, 0) << locked.text;
    EXPECT_EQ(no_bus.text.find(access_token), std::string::npos);
    EXPECT_EQ(locked.text.find(access_token), std::string::npos);
}

}  // namespace
}  // namespace velmo
