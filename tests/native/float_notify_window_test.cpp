/*
 * Checks where the float-notify window is placed and how it is shown. Position cases call
 * float_notify_position directly, and monitor cases run float_notify_monitor against FakeDisplays.
 * ShowFloatNotify drives show_float_notify_window through a fake shell and registry, watching the
 * created specs, the window counters and stderr.
 */
#include <gtest/gtest.h>

#include "clipboard/float_notify_window.h"
#include "clipboard_test_fakes.h"

namespace velmo {
namespace {

using namespace velmo::testing;

// ---- the position rule ----

struct PositionCase {
    const char* name;
    std::optional<Monitor> monitor;
    // The expected top-left corner of the window, in logical units.
    double x, y;
};

class FloatNotifyPosition : public ::testing::TestWithParam<PositionCase> {};

// The expected corner is the monitor's origin and size divided by its scale, minus 376 from the
// right edge and 92 from the bottom. Retina example: 2880/2 − 376 = 1064 and 1800/2 − 92 = 808.
TEST_P(FloatNotifyPosition, SixteenUnitsInsideTheBottomRightCorner) {
    LogicalPosition position = float_notify_position(GetParam().monitor);
    EXPECT_DOUBLE_EQ(position.x, GetParam().x);
    EXPECT_DOUBLE_EQ(position.y, GetParam().y);
}

// The origin is divided by the scale too: 2880/2 + 3840/2 − 376 = 2984. Fractional scales work the
// same way (2049/1.5 − 376 = 990), halves are kept (1365/2 − 376 = 306.5), and with no monitor the
// corner is 100,100.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatNotifyPosition,
    ::testing::Values(PositionCase{"retina", monitor(0, 0, 2880, 1800, 2), 1064, 808},
                      PositionCase{"full_hd", monitor(0, 0, 1920, 1080, 1), 1544, 988},
                      PositionCase{"secondary_right", monitor(1920, 0, 2560, 1440, 1), 4104, 1348},
                      PositionCase{"secondary_scaled", monitor(2880, 0, 3840, 2160, 2), 2984, 988},
                      PositionCase{"left_and_above", monitor(-1280, -200, 1280, 1024, 1), -376, 732},
                      PositionCase{"fractional_scale", monitor(0, 0, 2049, 1152, 1.5), 990, 676},
                      PositionCase{"fractions_kept", monitor(0, 0, 1365, 767, 2), 306.5, 291.5},
                      PositionCase{"no_monitor", std::nullopt, 100, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the monitor under the pointer ----

const Monitor primary = monitor(0, 0, 2880, 1800, 2);
// The secondary monitor starts at x 2880, where the primary's physical width ends, so the two
// touch.
const Monitor secondary = monitor(2880, 0, 1920, 1080, 1);

struct MonitorCase {
    const char* name;
    std::optional<PhysicalPoint> cursor;
    bool lookup_fails;
    // The main monitor the displays report, used whenever the pointer cannot pick one.
    std::optional<Monitor> main;
    std::optional<Monitor> chosen;
};

class FloatNotifyMonitor : public ::testing::TestWithParam<MonitorCase> {};

// The pointer's monitor wins. An unknown cursor, a cursor off every monitor or a failed point
// lookup fall back to the main monitor, and with no main the result is nothing. A point lookup
// happens only when a cursor position is known.
TEST_P(FloatNotifyMonitor, PointerMonitorElseMainElseNone) {
    FakeDisplays displays;
    displays.all = {primary, secondary};
    displays.cursor = GetParam().cursor;
    displays.point_lookup_fails = GetParam().lookup_fails;
    displays.main = GetParam().main;
    EXPECT_EQ(float_notify_monitor(displays), GetParam().chosen);
    EXPECT_EQ(displays.point_lookups, GetParam().cursor ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatNotifyMonitor,
    ::testing::Values(MonitorCase{"pointer_on_secondary", PhysicalPoint{3000.5, 20}, false, primary, secondary},
                      MonitorCase{"pointer_on_main", PhysicalPoint{0, 0}, false, secondary, primary},
                      MonitorCase{"pointer_query_fails", std::nullopt, false, primary, primary},
                      MonitorCase{"pointer_off_every_monitor", PhysicalPoint{4800, 0}, false, primary, primary},
                      MonitorCase{"lookup_fails", PhysicalPoint{3000, 20}, true, primary, primary},
                      MonitorCase{"no_display_at_all", std::nullopt, false, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Bounds are half-open in physical pixels, from the left edge up to but not including left +
// width, and likewise for y. The point (2880, 1080) lies just past the secondary's bottom, and
// −0.5 lies left of the primary.
TEST(MonitorContaining, RightAndBottomEdgesBelongToTheNextMonitor) {
    std::vector<Monitor> monitors = {primary, secondary};
    EXPECT_EQ(monitor_containing(monitors, {2879.9, 1799.9}), primary);
    EXPECT_EQ(monitor_containing(monitors, {2880, 0}), secondary);
    EXPECT_EQ(monitor_containing(monitors, {2880, 1080}), std::nullopt);
    EXPECT_EQ(monitor_containing(monitors, {-0.5, 10}), std::nullopt);
    EXPECT_EQ(monitor_containing({}, {0, 0}), std::nullopt);
}

// ---- show_float_notify_window ----

class ShowFloatNotify : public ::testing::Test {
protected:
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    std::shared_ptr<TypeRegistry> registry = std::make_shared<TypeRegistry>();
    ApplicationHandle app = fake_app(shell, registry);
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();

    // Registered as the Displays service, which show_float_notify_window looks up through the
    // handle's registry.
    void SetUp() override {
        displays->all = {primary, secondary};
        displays->main = primary;
        registry->put<Displays>(displays);
    }

    // Returns what the call wrote to stderr, which is empty when nothing failed.
    std::string show() {
        ::testing::internal::CaptureStderr();
        show_float_notify_window(app);
        return ::testing::internal::GetCapturedStderr();
    }
};

// x 3500 lies between 2880 and 4800, on the secondary monitor, so that monitor's bottom-right
// corner decides the position.
TEST_F(ShowFloatNotify, CreatesTheWindowOnTheMonitorUnderThePointer) {
    displays->cursor = PhysicalPoint{3500, 500};
    EXPECT_EQ(show(), "");
    ASSERT_EQ(shell->created.size(), 1u);
    const WindowSpec& spec = shell->created[0];
    EXPECT_EQ(spec.label, "float-notify");
    EXPECT_EQ(spec.page, "index.html#/float-notify");
    EXPECT_EQ(spec.title, "");
    ASSERT_TRUE(spec.inner_size);
    EXPECT_EQ(spec.inner_size->width, 360);
    EXPECT_EQ(spec.inner_size->height, 76);
    EXPECT_FALSE(spec.min_inner_size);
    ASSERT_TRUE(spec.position);
    // Left edge 376 and top edge 92 logical units from the secondary monitor's right and bottom.
    EXPECT_DOUBLE_EQ(spec.position->x, 2880 + 1920 - 376);
    EXPECT_DOUBLE_EQ(spec.position->y, 1080 - 92);
    EXPECT_FALSE(spec.resizable);
    EXPECT_TRUE(spec.transparent);
    EXPECT_FALSE(spec.decorations);
    EXPECT_TRUE(spec.always_on_top);
    EXPECT_TRUE(spec.visible);
    // Created without taking the focus, unlike the convert panel.
    EXPECT_FALSE(spec.focused);
    EXPECT_FALSE(spec.centered);
    EXPECT_TRUE(spec.shadow);
}

// Once the window exists, later calls only show it again. It is not moved to the pointer's new
// monitor or focused, and the cursor is read only at creation.
TEST_F(ShowFloatNotify, ExistingWindowIsShownWhereItStandsWithoutTakingTheFocus) {
    displays->cursor = PhysicalPoint{3500, 500};
    show();
    displays->cursor = PhysicalPoint{10, 10};  // now on the main display
    EXPECT_EQ(show(), "");
    EXPECT_EQ(show(), "");

    ASSERT_EQ(shell->created.size(), 1u);
    auto window = shell->window("float-notify");
    // The two shows come from the second and third calls; the first call created the window.
    EXPECT_EQ(window->shows, 2);
    EXPECT_EQ(window->focuses, 0);
    EXPECT_EQ(window->moves, 0);
    EXPECT_EQ(displays->cursor_queries, 1);
}

TEST_F(ShowFloatNotify, ShowFailureIsLoggedAndTriedAgainNextTime) {
    // Placed straight into the fake shell's window map, so the call finds it and nothing is
    // created.
    auto window = std::make_shared<FakeWindow>(float_notify_spec({0, 0}));
    window->show_error = "hidden for good";
    shell->windows["float-notify"] = window;

    EXPECT_EQ(show(), "[window] 显示 float-notify 失败: hidden for good\n");
    window->show_error.reset();
    EXPECT_EQ(show(), "");
    EXPECT_EQ(window->shows, 2);
    EXPECT_EQ(window->focuses, 0);
    EXPECT_TRUE(shell->created.empty());
}

// A failed create keeps no window, so the next call creates again. The created list holds both
// attempts, the failed one included.
TEST_F(ShowFloatNotify, FailedCreationIsLoggedAndTriedAgainNextTime) {
    shell->create_error = "out of windows";
    EXPECT_EQ(show(), "[window] 创建 float-notify 窗口失败: out of windows\n");
    shell->create_error.reset();
    EXPECT_EQ(show(), "");
    EXPECT_EQ(shell->created.size(), 2u);
    EXPECT_TRUE(shell->window("float-notify"));
}

TEST_F(ShowFloatNotify, WithoutDisplaysTheWindowGoesTo100x100) {
    // With no Displays service registered, the position falls back to 100,100, as in the
    // no_monitor case.
    auto bare = fake_app(shell);  // a registry without the display service
    show_float_notify_window(bare);
    ASSERT_EQ(shell->created.size(), 1u);
    EXPECT_DOUBLE_EQ(shell->created[0].position->x, 100);
    EXPECT_DOUBLE_EQ(shell->created[0].position->y, 100);
}

}  // namespace
}  // namespace velmo
