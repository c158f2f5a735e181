// The panel is created once, re-shown and focused afterwards, hidden on close; failures end in
// the "[window]" lines and never stop the caller.
#include <gtest/gtest.h>

#include "fakes/fake_app_shell.h"
#include "lib/convert_panel_window.h"

namespace velmo {
namespace {

using fakes::FakeApp;

// Returns everything written to stderr while fn runs, because the window code logs its failures
// there.
std::string logged_while(const std::function<void()>& fn) {
    ::testing::internal::CaptureStderr();
    fn();
    return ::testing::internal::GetCapturedStderr();
}

// The first call creates the window. The second call finds it by label and only shows and focuses
// it, with no second create.
TEST(ConvertPanelWindow, CreatedOnceThenShownAndFocused) {
    FakeApp app;
    show_convert_panel_window(app.handle);
    show_convert_panel_window(app.handle);
    EXPECT_EQ(app.journal->lines(),
              (std::vector<std::string>{"create convert-panel", "show convert-panel", "focus convert-panel"}));
    const WindowSpec spec = convert_panel_spec();
    EXPECT_EQ(spec.page, "index.html#/convert-panel");
    EXPECT_EQ(spec.title, "Velmo");
    EXPECT_EQ(spec.inner_size->width, 900);
    EXPECT_EQ(spec.min_inner_size->height, 680);
    EXPECT_TRUE(spec.centered && spec.transparent && spec.resizable && spec.visible && spec.focused);
    EXPECT_FALSE(spec.decorations || spec.always_on_top);
}

// Each failure is logged on its own line and does not stop the following step: a failed show is
// still followed by a focus attempt.
TEST(ConvertPanelWindow, FailuresAreLoggedAndTheNextCallTriesAgain) {
    FakeApp app;
    app.shell->create_error = "no display";
    EXPECT_EQ(logged_while([&] { show_convert_panel_window(app.handle); }),
              "[window] 创建 convert-panel 窗口失败: no display\n");
    // After the failed create nothing was kept, so once the error is cleared the next call creates
    // the window.
    app.shell->create_error.reset();
    show_convert_panel_window(app.handle);
    auto panel = app.shell->window("convert-panel");
    ASSERT_TRUE(panel);

    panel->show_error = "show broke";
    panel->focus_error = "focus broke";
    EXPECT_EQ(logged_while([&] { show_convert_panel_window(app.handle); }),
              "[window] 显示 convert-panel 失败: show broke\n[window] 聚焦 convert-panel 失败: focus broke\n");
}

// Only the window labelled convert-panel has its close cancelled and is hidden instead. A close
// request for any other label goes through.
TEST(ConvertPanelWindow, CloseRequestHidesOnlyThePanel) {
    FakeApp app;
    show_convert_panel_window(app.handle);
    auto panel = app.shell->window("convert-panel");
    WindowEvent close(WindowEventKind::CloseRequested);
    handle_window_event(*panel, close);
    EXPECT_TRUE(close.close_cancelled());
    EXPECT_FALSE(panel->visible);

    WindowSpec other_spec;
    other_spec.label = "float-notify";
    // Created through the handle, so the fake shell journals it and stores it like any created
    // window.
    auto other = app.handle.create_window(other_spec);
    ASSERT_TRUE(other.ok());
    WindowEvent other_close(WindowEventKind::CloseRequested);
    handle_window_event(*other.value(), other_close);
    EXPECT_FALSE(other_close.close_cancelled());
}

}  // namespace
}  // namespace velmo
