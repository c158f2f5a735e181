// The dispatcher: exact name matching, argument decoding and its rejections, the threads bodies
// run on, and the small bodies that only read or write managed state.
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <mutex>
#include <set>

#include "clipboard/states.h"
#include "fakes/fake_app_shell.h"
#include "fakes/fake_services.h"
#include "fakes/fake_updater.h"
#include "fakes/test_support.h"
#include "lib/commands/command_names.h"
#include "lib/commands/dispatch.h"
#include "lib/commands/settings_commands.h"
#include "lib/pending_update.h"

namespace velmo {
namespace {

using fakes::FakeApp;
using fakes::make_call;

// Drives dispatch_command and match_command through fake app shells to pin down how commands are
// named, decoded, scheduled and answered. Fixture registers the managed states and recording
// service fakes that the command bodies look up. Its call helper dispatches one call and waits for
// the reply, and error_of and value_of then split that reply into its error text or its value
// while asserting the ok flag. Tests that need unusual services, such as a blocking updater or a
// slow opener, build their own FakeApp or add to the fixture's registry before dispatching.
// all_names lists the command names the dispatcher must accept.
const char* const all_names[] = {
    "get_latest_clipboard", "open_convert_panel", "hide_convert_panel", "set_ai_share_hosts",
    "set_app_settings",     "is_autostart_enabled", "set_autostart_enabled", "select_download_dir",
    "save_downloaded_file", "open_path",            "reveal_path",           "read_clipboard_text",
    "get_app_version",      "get_pending_update",   "install_update",
};

// Everything every command needs, with recording fakes.
struct Fixture {
    FakeApp app;
    // Each state is handed to app.manage and the returned pointer is kept here, so tests can seed
    // or inspect the same object the command bodies read and write.
    std::shared_ptr<ClipboardState> clipboard = app.manage(std::make_shared<ClipboardState>());
    std::shared_ptr<AppSettingsState> settings = app.manage(std::make_shared<AppSettingsState>());
    std::shared_ptr<ShareHostsState> hosts = app.manage(std::make_shared<ShareHostsState>());
    std::shared_ptr<PendingUpdate> pending = app.manage(std::make_shared<PendingUpdate>());
    // The service fakes are not managed states. The constructor registers them in the registry
    // under their interface types, which is where the bodies look up LoginItems, SystemOpener and
    // FolderPicker.
    std::shared_ptr<fakes::FakeLoginItems> login = std::make_shared<fakes::FakeLoginItems>();
    std::shared_ptr<fakes::FakeOpener> opener = std::make_shared<fakes::FakeOpener>();
    std::shared_ptr<fakes::FakeFolderPicker> picker = std::make_shared<fakes::FakeFolderPicker>();

    Fixture() {
        app.registry->put<LoginItems>(login);
        app.registry->put<SystemOpener>(opener);
        app.registry->put<FolderPicker>(picker);
    }

    // True when nothing has been written to the app's journal; the rejection tests use it to show
    // that decoding failed before any body ran.
    bool journal_is_empty() const { return app.journal->entries().empty(); }

    // Dispatches and returns the reply message (waiting a little for the asynchronous command).
    Json call(const std::string& name, std::optional<Json> args = Json::object()) {
        // Passing std::nullopt as args builds a call with no JSON argument object, which the
        // dispatcher treats as a raw payload.
        auto captured = make_call(name, std::move(args));
        // dispatch_command returns whether the name was recognised; the near-miss test shows that
        // a false result comes with no reply at all.
        EXPECT_TRUE(dispatch_command(app.handle, captured.call)) << name;
        // Some bodies reply from another thread, so the reply is awaited for up to five seconds. A
        // missing reply is reported and turned into a null Json, so the caller's checks fail
        // instead of dereferencing an empty optional.
        auto reply = captured.reply_within(std::chrono::seconds(5));
        EXPECT_TRUE(reply) << name << " never replied";
        return reply.value_or(Json());
    }
};

// ok defaults to true, so a reply without that key counts as not failed and the expectation fails.
// Returns the error text, or an empty string when it is absent.
std::string error_of(const Json& reply) {
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
    return reply.value("error", "");
}

// Mirror of error_of: a reply without ok counts as a failure, and a missing value comes back as
// null Json, so commands that answer with nothing compare equal to nullptr either way.
Json value_of(const Json& reply) {
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    return reply.value("value", Json());
}

// Each listed name is round-tripped through match_command and command_name. Collecting the
// resulting Command values in a set and comparing its size with command_count shows that the list
// reaches every command.
TEST(CommandNames, EveryNameMatchesItsOwnCommand) {
    std::set<Command> seen;
    for (const char* name : all_names) {
        auto command = match_command(name);
        ASSERT_TRUE(command) << name;
        EXPECT_EQ(command_name(*command), name);
        seen.insert(*command);
    }
    EXPECT_EQ(seen.size(), size_t(command_count));
}

// Matching is exact: case, surrounding whitespace, a trailing newline, truncation, an extra
// underscore, hyphens, camel case and a single changed letter all miss. For every miss,
// dispatch_command must return false and no reply may arrive.
TEST(CommandNames, NearMissesAreNotHandledAndNotReplied) {
    const char* const near_misses[] = {
        "Get_app_version", "GET_APP_VERSION", "get_app_version ", " get_app_version", "get_app_versio",
        "get_app_version\n", "open_path_", "open", "", "open-path", "window|hide", "getAppVersion",
        "install_updatE",
    };
    Fixture fixture;
    for (const char* name : near_misses) {
        EXPECT_FALSE(match_command(name)) << '"' << name << '"';
        auto captured = make_call(name);
        EXPECT_FALSE(dispatch_command(fixture.app.handle, captured.call)) << name;
        EXPECT_FALSE(captured.reply_within()) << name;
    }
    // A name with an embedded NUL is a different name.
    EXPECT_FALSE(match_command(std::string_view("open_path\0", 10)));
}

// One decoding case: the command, its arguments as JSON text, the argument key that the error must
// quote in backticks, and a fragment of the expected reason.
struct Rejection {
    const char* command;
    const char* args;  // JSON
    const char* key;
    const char* reason;
};

class DecodingRejection : public ::testing::TestWithParam<Rejection> {};

// The error must quote both the key and the command name in backticks and contain the reason.
// Afterwards the journal, the login, opener and picker recorders, and both settings states must
// still be at their initial values.
TEST_P(DecodingRejection, NamesKeyCommandAndReasonAndTouchesNothing) {
    const Rejection& c = GetParam();
    Fixture fixture;
    fixture.app.shell->add_window({.label = "convert-panel"})->visible = false;
    std::string error = error_of(fixture.call(c.command, Json::parse(c.args)));
    EXPECT_NE(error.find("`" + std::string(c.key) + "`"), std::string::npos) << error;
    EXPECT_NE(error.find("`" + std::string(c.command) + "`"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // No body ran.
    EXPECT_TRUE(fixture.journal_is_empty());
    EXPECT_EQ(fixture.login->changes, 0);
    EXPECT_TRUE(fixture.opener->calls.empty());
    EXPECT_TRUE(fixture.picker->starts.empty());
    EXPECT_EQ(fixture.settings->lock_state(), AppSettings{});
    EXPECT_EQ(fixture.hosts->lock_state(), default_share_hosts());
}

// Cases cover a missing key (including one that differs only by case), null and wrong-typed
// values, bytes outside 0..255 or not integral, and settings given as an object that lacks a field
// or as a positional array whose length is not two. Reasons name the offending value and, inside
// arrays, its index; for example, [1, 256] fails at index 1 with 256.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodingRejection,
    ::testing::Values(
        Rejection{"open_path", R"({})", "path", "required key is missing"},
        Rejection{"open_path", R"({"Path": "/x"})", "path", "required key is missing"},
        Rejection{"reveal_path", R"({"path": null})", "path", "invalid type: null, expected a string"},
        Rejection{"reveal_path", R"({"path": 5})", "path", "invalid type: an integer (5), expected a string"},
        Rejection{"set_autostart_enabled", R"({"enabled": "true"})", "enabled", "invalid type: a string, expected a boolean"},
        Rejection{"set_autostart_enabled", R"({"enabled": null})", "enabled", "invalid type: null"},
        Rejection{"set_autostart_enabled", R"({})", "enabled", "required key is missing"},
        Rejection{"open_convert_panel", R"({"autoParseLink": "yes"})", "autoParseLink", "invalid type: a string"},
        Rejection{"open_convert_panel", R"({"autoParseLink": 1})", "autoParseLink", "invalid type: an integer (1)"},
        Rejection{"select_download_dir", R"({"currentDir": false})", "currentDir", "invalid type: a boolean (false)"},
        Rejection{"set_ai_share_hosts", R"({"hosts": "a.com"})", "hosts", "expected an array of strings"},
        Rejection{"set_ai_share_hosts", R"({"hosts": ["a.com", 7]})", "hosts", "an integer (7), expected a string at index 1"},
        Rejection{"save_downloaded_file", R"({"bytes": [1]})", "fileName", "required key is missing"},
        Rejection{"save_downloaded_file", R"({"fileName": null, "bytes": [1]})", "fileName", "invalid type: null"},
        Rejection{"save_downloaded_file", R"({"fileName": "a"})", "bytes", "required key is missing"},
        Rejection{"save_downloaded_file", R"({"fileName": "a", "bytes": [1, 256]})", "bytes", "invalid value: 256 at index 1"},
        Rejection{"save_downloaded_file", R"({"fileName": "a", "bytes": [-1]})", "bytes", "invalid value: -1 at index 0"},
        Rejection{"save_downloaded_file", R"({"fileName": "a", "bytes": [1.5]})", "bytes", "a floating-point number (1.5)"},
        Rejection{"save_downloaded_file", R"({"fileName": "a", "bytes": ["1"]})", "bytes", "invalid type: a string"},
        Rejection{"save_downloaded_file", R"({"fileName": "a", "bytes": [], "downloadDir": 3})", "downloadDir", "an integer (3)"},
        Rejection{"set_app_settings", R"({})", "settings", "required key is missing"},
        Rejection{"set_app_settings", R"({"settings": {"clipboardListening": false}})", "settings", "missing field `floatNotify`"},
        Rejection{"set_app_settings", R"({"settings": {"floatNotify": false}})", "settings", "missing field `clipboardListening`"},
        Rejection{"set_app_settings", R"({"settings": {"ClipboardListening": false, "floatNotify": true}})", "settings", "missing field `clipboardListening`"},
        Rejection{"set_app_settings", R"({"settings": {"clipboardListening": 0, "floatNotify": true}})", "settings", "field `clipboardListening`: an integer (0), expected a boolean"},
        Rejection{"set_app_settings", R"({"settings": [true]})", "settings", "invalid length 1, too short"},
        Rejection{"set_app_settings", R"({"settings": []})", "settings", "invalid length 0, too short"},
        Rejection{"set_app_settings", R"({"settings": [true, false, true]})", "settings", "invalid length 3, too long"},
        Rejection{"set_app_settings", R"({"settings": [true, "false"]})", "settings", "element 1: a string, expected a boolean"},
        Rejection{"set_app_settings", R"({"settings": "on"})", "settings", "invalid type: a string, expected the AppSettings record"},
        Rejection{"set_app_settings", R"({"settings": null})", "settings", "invalid type: null, expected the AppSettings record"}));

// A call with no argument object must fail on the listed key, naming that key and the command and
// saying the payload was raw, and no body may run.
TEST(Dispatch, RawPayloadIsRefusedForEveryArgument) {
    const std::pair<const char*, const char*> cases[] = {
        {"open_path", "path"}, {"open_convert_panel", "autoParseLink"}, {"set_app_settings", "settings"},
        {"save_downloaded_file", "fileName"}, {"select_download_dir", "currentDir"}};
    for (auto [command, key] : cases) {
        Fixture fixture;
        std::string error = error_of(fixture.call(command, std::nullopt));
        EXPECT_NE(error.find("`" + std::string(key) + "`"), std::string::npos) << error;
        EXPECT_NE(error.find(command), std::string::npos) << error;
        EXPECT_NE(error.find("raw payload"), std::string::npos) << error;
        EXPECT_TRUE(fixture.journal_is_empty());
    }
}

// A bare FakeApp manages no states. The name is still recognised and answered, but with an error
// that names both the command and the missing ClipboardState.
TEST(Dispatch, MissingStateRejectsNamingCommandAndState) {
    FakeApp bare;
    auto captured = make_call("get_latest_clipboard");
    ASSERT_TRUE(dispatch_command(bare.handle, captured.call));
    std::string error = error_of(*captured.reply_within());
    EXPECT_NE(error.find("get_latest_clipboard"), std::string::npos) << error;
    EXPECT_NE(error.find("ClipboardState"), std::string::npos) << error;
}

// Extra keys are ignored, even one whose nested value would otherwise be invalid. The positional
// form takes exactly two booleans in the order clipboardListening, floatNotify, so [false, true]
// gives {false, true}. Every call replies with a null value.
TEST(SetAppSettings, ObjectWithExtraKeysAndArrayOfTwoBothSetTheSwitches) {
    const std::pair<const char*, AppSettings> cases[] = {
        {R"({"clipboardListening": false, "floatNotify": true, "extra": 5})", {false, true}},
        {R"({"extra": {"clipboardListening": 1}, "floatNotify": false, "clipboardListening": true})", {true, false}},
        {R"([false, true])", {false, true}},
        {R"([false, false])", {false, false}},
    };
    for (const auto& [settings, expected] : cases) {
        Fixture fixture;
        EXPECT_EQ(value_of(fixture.call("set_app_settings", Json{{"settings", Json::parse(settings)}})), nullptr);
        EXPECT_EQ(fixture.settings->lock_state(), expected) << settings;
    }
}

// An empty list is accepted but changes nothing: first the defaults stay, and after a.com has been
// set, the list stays a.com.
TEST(SetAiShareHosts, EmptyListKeepsTheHostsInForce) {
    Fixture fixture;
    value_of(fixture.call("set_ai_share_hosts", Json{{"hosts", Json::array()}}));
    EXPECT_EQ(fixture.hosts->lock_state(), default_share_hosts());
    value_of(fixture.call("set_ai_share_hosts", Json{{"hosts", {"a.com"}}}));
    value_of(fixture.call("set_ai_share_hosts", Json{{"hosts", Json::array()}}));
    EXPECT_EQ(fixture.hosts->lock_state(), std::vector<std::string>{"a.com"});
}

// The bound is 1024 entries. Exactly 1024 are stored, while 1025 are refused with an error that
// states both counts. None of the refused list is applied, so the previous 1024 remain.
TEST(SetAiShareHosts, ALongerListThanTheBoundIsRefusedWhole) {
    Fixture fixture;
    std::vector<std::string> hosts;
    for (int i = 0; i < 1024; ++i) hosts.push_back("h" + std::to_string(i) + ".example");
    value_of(fixture.call("set_ai_share_hosts", Json{{"hosts", hosts}}));
    EXPECT_EQ(fixture.hosts->lock_state(), hosts);
    hosts.push_back("one-more.example");
    EXPECT_EQ(error_of(fixture.call("set_ai_share_hosts", Json{{"hosts", hosts}})), "too many share hosts: 1025, at most 1024");
    hosts.pop_back();
    EXPECT_EQ(fixture.hosts->lock_state(), hosts);
}

// Only ASCII A-Z are lowered: leading spaces stay, a non-ASCII capital such as Ä is kept, and
// empty strings and duplicates are neither dropped nor merged.
TEST(SetAiShareHosts, LowersAsciiCapitalsOnlyAndKeepsEverythingElse) {
    Fixture fixture;
    value_of(fixture.call("set_ai_share_hosts", Json{{"hosts", {" Chat.DeepSeek.COM", "chat.deepseek.com", "ÄBC.Example", "", "x.com", "x.com"}}}));
    EXPECT_EQ(fixture.hosts->lock_state(),
              (std::vector<std::string>{" chat.deepseek.com", "chat.deepseek.com", "Äbc.example", "", "x.com", "x.com"}));
}

// The login service is asked on every is_autostart_enabled call rather than cached, so two reads
// give two queries. Once the fake holds an error, both commands reply with exactly that text.
TEST(Autostart, CommandsAskTheServiceEachTimeAndPassItsErrors) {
    Fixture fixture;
    EXPECT_EQ(value_of(fixture.call("is_autostart_enabled")), false);
    EXPECT_EQ(value_of(fixture.call("set_autostart_enabled", Json{{"enabled", true}})), nullptr);
    EXPECT_EQ(value_of(fixture.call("is_autostart_enabled")), true);
    EXPECT_EQ(fixture.login->queries, 2);
    fixture.login->error = "cannot write /x: Permission denied";
    EXPECT_EQ(error_of(fixture.call("set_autostart_enabled", Json{{"enabled", false}})), *fixture.login->error);
    EXPECT_EQ(error_of(fixture.call("is_autostart_enabled")), *fixture.login->error);
}

// Before anything is stored, the clipboard and pending-update reads answer null, and the version
// reply is "1.0.0" before and after the other calls.
TEST(SmallBodies, VersionClipboardAndPendingUpdate) {
    Fixture fixture;
    EXPECT_EQ(value_of(fixture.call("get_app_version")), "1.0.0");
    EXPECT_EQ(value_of(fixture.call("get_latest_clipboard")), nullptr);
    EXPECT_EQ(value_of(fixture.call("get_pending_update")), nullptr);

    // A Markdown entry is reported as an object with its content and the kind spelled "markdown".
    fixture.clipboard->store(ClipboardEntry{"# Title\n- a", ClipboardKind::Markdown});
    fixture.pending->store("1.2.0");
    // A switch change does not clear the entry; reading does not clear either.
    value_of(fixture.call("set_app_settings", Json{{"settings", {false, true}}}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(value_of(fixture.call("get_latest_clipboard")), (Json{{"content", "# Title\n- a"}, {"kind", "markdown"}}));
        EXPECT_EQ(value_of(fixture.call("get_pending_update")), "1.2.0");
    }
    EXPECT_EQ(value_of(fixture.call("get_app_version")), "1.0.0");
}

// With no panel window the command still succeeds. With a window it hides it, and a hide failure
// from the window is passed through as the error text.
TEST(HideConvertPanel, HidesAnExistingPanelAndSucceedsWithoutOne) {
    Fixture fixture;
    EXPECT_EQ(value_of(fixture.call("hide_convert_panel")), nullptr);
    auto panel = fixture.app.shell->add_window({.label = "convert-panel"});
    EXPECT_EQ(value_of(fixture.call("hide_convert_panel")), nullptr);
    EXPECT_FALSE(panel->visible);
    panel->hide_error = "window is gone";
    EXPECT_EQ(error_of(fixture.call("hide_convert_panel")), "window is gone");
}

// Three installs block inside the updater's check until the latch is released. While they wait, a
// spawned task and a short command must still complete, which shows the installs do not occupy the
// threads that spawn_task work uses. After the release, each install replies with the same error
// text from the fake updater.
TEST(InstallUpdate, RunsOnTheNetworkLaneSoAStalledServerHoldsUpNoShortWork) {
    Fixture fixture;
    auto updater = fakes::make_fake_updater();
    std::latch server_answers(1);
    updater->before_check = [&] { server_answers.wait(); };
    fixture.app.registry->put<UpdaterService>(updater);
    std::vector<fakes::CapturedCall> installs;
    for (int i = 0; i < 3; ++i) {
        installs.push_back(make_call("install_update"));
        ASSERT_TRUE(dispatch_command(fixture.app.handle, installs.back().call));
    }
    // No reply within 50 ms confirms that the first install is parked in the check and has not
    // finished early.
    EXPECT_FALSE(installs.front().reply_within(std::chrono::milliseconds(50)));
    // Short work (a credential-store read) is served while every install waits for the server.
    std::promise<void> short_work;
    fixture.app.handle.spawn_task([&] { short_work.set_value(); });
    EXPECT_EQ(short_work.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(value_of(fixture.call("get_app_version")), "1.0.0");
    server_answers.count_down();
    for (auto& install : installs) {
        auto reply = install.reply_within(std::chrono::seconds(10));
        ASSERT_TRUE(reply);
        EXPECT_EQ(error_of(*reply), "当前已是最新版本");
    }
}

// An opener that takes its time with "slow", as xdg-open or the file manager may.
class SlowOpener final : public SystemOpener {
public:
    // open and reveal share one behaviour, so the test can mix open_path and reveal_path calls and
    // still control them alike.
    Result<bool> open(const std::string& target) override { return answer(target); }
    Result<bool> reveal(const std::string& path) override { return answer(path); }
    std::promise<void> release;

private:
    // A target named slow blocks for up to ten seconds until release is fulfilled. A target named
    // missing yields false and anything else yields true, so the three outcomes can be told apart.
    Result<bool> answer(const std::string& target) {
        if (target == "slow") m_released.wait_for(std::chrono::seconds(10));
        return target != "missing";
    }
    // Initialised from release, which works because release is declared earlier and is therefore
    // constructed first. The future is shared so that more than one call can wait on it.
    std::shared_future<void> m_released = release.get_future().share();
};

// Replies go through a custom ReplyChannel whose id is the path, and ids are recorded in arrival
// order under a mutex. The slow open must not be ready right after dispatch, proving the body runs
// off the calling thread. Yet missing and fast still reply after slow, so answers come in call
// order, and a false from the opener becomes an error message.
TEST(OpenPath, WaitsForTheOpenerOffTheCallingThreadAndRepliesInCallOrder) {
    FakeApp app;
    auto opener = std::make_shared<SlowOpener>();
    app.registry->put<SystemOpener>(opener);
    std::vector<std::string> order;
    std::mutex mutex;
    auto call = [&](const char* command, const char* path) {
        auto promise = std::make_shared<std::promise<Json>>();
        ReplyChannel channel(Json(path), [&, promise](const Json& message) {
            std::lock_guard lock(mutex);
            order.push_back(message["id"].get<std::string>());
            promise->set_value(message);
        });
        CommandCall c{command, Json{{"path", path}}, {}, {"convert-panel", "velmo://localhost/index.html", true}, channel};
        EXPECT_TRUE(dispatch_command(app.handle, c));
        return promise->get_future();
    };
    auto slow = call("open_path", "slow");
    auto missing = call("reveal_path", "missing");
    auto fast = call("open_path", "fast");
    EXPECT_NE(slow.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the caller waited for the opener";
    opener->release.set_value();
    EXPECT_EQ(slow.get()["value"], nullptr);
    EXPECT_EQ(missing.get()["error"], "打开所在文件夹失败");
    EXPECT_EQ(fast.get()["ok"], true);
    EXPECT_EQ(order, (std::vector<std::string>{"slow", "missing", "fast"}));
}

// Without an UpdaterService in the registry, install_update fails with a fixed message and leaves
// the stored pending version in place.
TEST(InstallUpdate, WithoutASelfUpdaterRejectsAndKeepsThePendingVersion) {
    Fixture fixture;
    fixture.pending->store("1.1.0");
    EXPECT_EQ(error_of(fixture.call("install_update")), "no self-updater is registered");
    EXPECT_EQ(fixture.pending->lock_state(), "1.1.0");
}

}  // namespace
}  // namespace velmo
