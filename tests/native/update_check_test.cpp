// The update check and the install command against a scripted self-updater: the lines on standard
// error, the pending version stored before the event, and the install's steps in their order.
#include <gtest/gtest.h>

#include "fakes/fake_app_shell.h"
#include "fakes/fake_updater.h"
#include "lib/commands/update_commands.h"
#include "lib/pending_update.h"
#include "lib/update_check.h"

namespace velmo {
namespace {

using fakes::FakeApp;

// Registers the fake updater and restarter under their service types, and the PendingUpdate
// through the app, so the code under test finds them as it would real ones.
struct Fixture {
    FakeApp app;
    std::shared_ptr<PendingUpdate> pending = app.manage(std::make_shared<PendingUpdate>());
    std::shared_ptr<fakes::FakeUpdater> updater = fakes::make_fake_updater();
    std::shared_ptr<fakes::FakeRestarter> restarter = std::make_shared<fakes::FakeRestarter>();

    Fixture() {
        app.registry->put<UpdaterService>(updater);
        app.registry->put<AppRestarter>(restarter);
    }

    // What one check writes to standard error.
    std::string check() {
        // Capture starts before and ends after the check, so only its lines are returned.
        testing::internal::CaptureStderr();
        check_for_update(app.handle);
        return testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        // Each event reads as its name and JSON payload, e.g. emit update-available "1.2.0".
        for (const auto& entry : app.journal->entries()) out.push_back(entry.what + " " + entry.payload.dump());
        return out;
    }
};

AvailableRelease release(std::string version) {
    // c2ln is the signature text the fake echoes back in its calls.
    return {std::move(version), "https://s/p.tar.gz", "c2ln", "notes", "2026-01-01T00:00:00Z"};
}

TEST(CheckForUpdate, NothingNewerIsOneLineAndNoEvent) {
    Fixture fixture;
    // The default fake finds no release: one line, no event, and nothing pending.
    EXPECT_EQ(fixture.check(), "[updater] 当前已是最新版本\n");
    EXPECT_TRUE(fixture.events().empty());
    EXPECT_EQ(fixture.pending->lock_state(), std::nullopt);
}

TEST(CheckForUpdate, FailuresAreOneLineEach) {
    Fixture fixture;
    // The check failure is written behind a fixed prefix with its cause appended.
    fixture.updater->check_error = "request to https://s/u failed: Could not connect to server";
    EXPECT_EQ(fixture.check(),
              "[updater] 检查更新失败（端点未配置或网络错误）: request to https://s/u failed: Could not connect to server\n");
    // check_error is still set, yet the prepare failure is what gets reported, since the updater
    // is prepared before it checks.
    fixture.updater->prepare_error = "the updater has no public key";
    EXPECT_EQ(fixture.check(), "[updater] 获取 updater 失败: the updater has no public key\n");
    EXPECT_TRUE(fixture.events().empty());
}

TEST(CheckForUpdate, AReleaseIsStoredThenAnnouncedEachTimeItIsFound) {
    Fixture fixture;
    fixture.updater->release = release("1.2.0");
    // Each check that finds the release announces it again, not only the first.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fixture.check(), "[updater] 发现新版本: v1.2.0，等待用户确认安装\n");
    EXPECT_EQ(fixture.events(), (std::vector<std::string>{R"(emit update-available "1.2.0")", R"(emit update-available "1.2.0")"}));
    EXPECT_EQ(fixture.pending->lock_state(), "1.2.0");

    // A later check that finds nothing, or fails, keeps the version.
    fixture.updater->release.reset();
    fixture.check();
    fixture.updater->check_error = "offline";
    fixture.check();
    EXPECT_EQ(fixture.pending->lock_state(), "1.2.0");
}

// A shell that notes what `PendingUpdate` holds at the moment an event leaves.
class StateAtEmitShell final : public Shell {
public:
    // Set by the test to the same PendingUpdate the registry holds, so each emit reads the state
    // the check just wrote.
    std::shared_ptr<PendingUpdate> pending;
    std::vector<std::optional<std::string>> seen;

    WindowRef find_window(std::string_view) override { return nullptr; }
    Result<WindowRef> create_window(const WindowSpec&) override { return make_error("no windows here"); }
    void emit_to_all(std::string_view, const Json&) override { seen.push_back(pending->lock_state()); }
    void emit_to(std::string_view, std::string_view, const Json&) override {}
    // Running main-thread work inline keeps the check's steps in the order written.
    void run_on_main(std::function<void()> fn) override { fn(); }
    void run_on_main_sync(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }
    void quit() override {}
};

TEST(CheckForUpdate, TheVersionIsStoredBeforeTheEventLeaves) {
    auto shell = std::make_shared<StateAtEmitShell>();
    auto registry = std::make_shared<TypeRegistry>();
    shell->pending = std::make_shared<PendingUpdate>();
    registry->put(shell->pending);
    auto updater = fakes::make_fake_updater();
    updater->release = release("1.3.0");
    registry->put<UpdaterService>(updater);
    // Built by hand so events reach this shell instead of the fake app's.
    ApplicationHandle app(shell, registry, std::make_shared<TaskPool>(0));
    testing::internal::CaptureStderr();
    check_for_update(app);
    testing::internal::GetCapturedStderr();
    // One event, and by then the version was already stored.
    EXPECT_EQ(shell->seen, (std::vector<std::optional<std::string>>{"1.3.0"}));
}

TEST(InstallUpdate, RunsEveryStepInOrderThenRestarts) {
    Fixture fixture;
    fixture.updater->release = release("1.2.0");
    // A pending version unlike the release's shows whether the install reads or writes it.
    fixture.pending->store("1.1.0");
    testing::internal::CaptureStderr();
    // install_update runs the whole flow and returns its result directly.
    auto result = install_update(fixture.app.handle);
    std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(lines, "[updater] 用户确认安装新版本: v1.2.0\n[updater] 新版本 v1.2.0 已安装，准备重启\n");
    // The install prepares and checks again before downloading, verifying and installing, each
    // with the signature and bytes the fake handed out.
    EXPECT_EQ(fixture.updater->calls(),
              (std::vector<std::string>{"prepare", "check", "download https://s/p.tar.gz", "verify c2ln package bytes",
                                        "install c2ln package bytes"}));
    // One restart after a successful install.
    EXPECT_EQ(fixture.restarter->restarts, 1);
    EXPECT_EQ(fixture.pending->lock_state(), "1.1.0") << "the install neither reads nor changes the pending version";
}

// Each step's failure is returned as-is, and the calls list shows that nothing after the failing
// step runs.
TEST(InstallUpdate, EachFailureRejectsWithItsTextAndStopsThere) {
    struct Case {
        const char* what;
        std::function<void(fakes::FakeUpdater&)> arrange;
        std::string text;
        std::vector<std::string> calls;
        std::string lines;
    };
    // The confirmation line appears only once the check has found a release.
    const std::string confirmed = "[updater] 用户确认安装新版本: v1.2.0\n";
    const std::vector<std::string> through_download = {"prepare", "check", "download https://s/p.tar.gz"};
    // A release that disappears between finding and installing fails with the up-to-date message
    // as its error text.
    const Case cases[] = {
        {"unusable settings", [](auto& u) { u.prepare_error = "the updater has no endpoint"; },
         "the updater has no endpoint", {"prepare"}, ""},
        {"release withdrawn", [](auto& u) { u.release.reset(); }, "当前已是最新版本", {"prepare", "check"}, ""},
        {"check failed", [](auto& u) { u.check_error = "offline"; }, "offline", {"prepare", "check"}, ""},
        {"download failed", [](auto& u) { u.download_error = "Download request failed with status: 404"; },
         "Download request failed with status: 404", through_download, confirmed},
        {"bad signature", [](auto& u) { u.verify_error = "the update was signed with another key"; },
         "the update was signed with another key",
         {"prepare", "check", "download https://s/p.tar.gz", "verify c2ln package bytes"}, confirmed},
        {"install failed", [](auto& u) { u.install_error = "cannot write the update into /opt/velmo: Permission denied"; },
         "cannot write the update into /opt/velmo: Permission denied",
         {"prepare", "check", "download https://s/p.tar.gz", "verify c2ln package bytes", "install c2ln package bytes"},
         confirmed},
    };
    // A fresh fixture per case, so calls and restarts do not carry over.
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.updater->release = release("1.2.0");
        c.arrange(*fixture.updater);
        testing::internal::CaptureStderr();
        auto result = install_update(fixture.app.handle);
        std::string lines = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().text, c.text) << c.what;
        EXPECT_EQ(fixture.updater->calls(), c.calls) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        // No failure restarts or emits an event.
        EXPECT_EQ(fixture.restarter->restarts, 0) << c.what;
        EXPECT_TRUE(fixture.events().empty()) << c.what;
    }
}

}  // namespace
}  // namespace velmo
