// open_convert_panel and `auto-parse-link`: at once for a panel that exists, about 400 ms later
// from a short-lived thread for a panel created by the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fakes/fake_app_shell.h"
#include "fakes/test_support.h"
#include "lib/commands/dispatch.h"
#include "lib/convert_panel_window.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeApp;

// Dispatches open_convert_panel with a captured reply channel and reads the reply without waiting,
// since reply_within defaults to 0 ms. A reply that arrives only later therefore fails the test. A
// missing reply returns a default Json, which the callers index with ["value"].
Json open_panel(FakeApp& app, Json args) {
    auto captured = fakes::make_call("open_convert_panel", std::move(args));
    EXPECT_TRUE(dispatch_command(app.handle, captured.call));
    auto reply = captured.reply_within();
    EXPECT_TRUE(reply) << "the command replies before it returns";
    return reply.value_or(Json());
}

// The panel exists before the call, hidden and unfocused, and add_window does not journal it. The
// journal therefore holds only what the command itself did.
TEST(OpenConvertPanel, HiddenPanelIsShownFocusedAndGetsTheEventAtOnce) {
    FakeApp app;
    auto panel = app.shell->add_window(convert_panel_spec());
    panel->visible = panel->focused = false;
    EXPECT_EQ(open_panel(app, {{"autoParseLink", true}})["value"], nullptr);
    // All of it happened before the reply, in this order.
    EXPECT_EQ(app.journal->lines(),
              (std::vector<std::string>{"show convert-panel", "focus convert-panel", "emit auto-parse-link"}));
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(panel->focused);
    EXPECT_EQ(app.journal->entries().back().payload, nullptr);
    // Nothing comes later.
    std::this_thread::sleep_for(600ms);
    // The 600 ms sleep outlasts the roughly 400 ms delay of the created-panel path. A count of
    // three therefore shows that no late event was scheduled for an existing panel.
    EXPECT_EQ(app.journal->lines().size(), 3u);
}

// With no panel, the command creates one. At reply time the journal holds only the create, and the
// event is awaited afterwards with wait_for for up to 3 s.
TEST(OpenConvertPanel, AbsentPanelIsCreatedAndGetsTheEventAbout400msLater) {
    FakeApp app;
    auto called = fakes::Clock::now();
    EXPECT_EQ(open_panel(app, {{"autoParseLink", true}})["value"], nullptr);
    EXPECT_EQ(app.journal->lines(), std::vector<std::string>{"create convert-panel"});
    auto panel = app.shell->window("convert-panel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(panel->focused);

    auto event = app.journal->wait_for("emit auto-parse-link", 3s);
    ASSERT_TRUE(event);
    // The time is taken just before dispatch, so the gap counts the call itself as part of the at
    // least 400 ms.
    EXPECT_GE(event->at - called, 400ms);
    EXPECT_EQ(event->payload, nullptr);
    // Two entries, the create and the emit. No show or focus is journalled, because the new window
    // is made visible and focused by its spec.
    EXPECT_EQ(app.journal->lines().size(), 2u);
}

TEST(OpenConvertPanel, WithoutTheFlagNoEventIsSent) {
    // An absent key, null and false each count as off. Each runs once with an existing hidden
    // panel and once with no panel.
    for (Json args : {Json::object(), Json{{"autoParseLink", nullptr}}, Json{{"autoParseLink", false}}}) {
        for (bool exists : {true, false}) {
            FakeApp app;
            if (exists) app.shell->add_window(convert_panel_spec())->visible = false;
            EXPECT_EQ(open_panel(app, args)["value"], nullptr);
            // Only the created path could send a late event, so only that path waits 500 ms,
            // longer than the 400 ms delay.
            std::this_thread::sleep_for(exists ? 0ms : 500ms);
            const std::vector<std::string> expected =
                exists ? std::vector<std::string>{"show convert-panel", "focus convert-panel"}
                       : std::vector<std::string>{"create convert-panel"};
            EXPECT_EQ(app.journal->lines(), expected) << args.dump();
            EXPECT_TRUE(app.shell->window("convert-panel")->visible);
        }
    }
}

// Two back-to-back calls on an existing panel each emit at once, so neither event is merged or
// dropped.
TEST(OpenConvertPanel, TwoQuickCallsSendTwoEvents) {
    FakeApp app;
    app.shell->add_window(convert_panel_spec());
    open_panel(app, {{"autoParseLink", true}});
    open_panel(app, {{"autoParseLink", true}});
    auto lines = app.journal->lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "emit auto-parse-link"), 2);
}

// When window creation fails, the reply is still null and the delayed event is still emitted.
TEST(OpenConvertPanel, WindowFailuresDoNotChangeTheReply) {
    FakeApp app;
    app.shell->create_error = "no display";
    EXPECT_EQ(open_panel(app, {{"autoParseLink", true}})["value"], nullptr);
    // The late event still goes out, to whoever listens.
    EXPECT_TRUE(app.journal->wait_for("emit auto-parse-link", 3s));

    FakeApp shown;
    auto panel = shown.shell->add_window(convert_panel_spec());
    // Show and focus both fail on the existing panel, yet the emit is still the last journal
    // entry.
    panel->show_error = panel->focus_error = "gone";
    EXPECT_EQ(open_panel(shown, {{"autoParseLink", true}})["value"], nullptr);
    EXPECT_EQ(shown.journal->lines().back(), "emit auto-parse-link");
}

}  // namespace
}  // namespace velmo
