#pragma once
// Native windows addressed by label. Every method is safe from any thread: the backend carries the
// operation over to the main thread and waits for it.
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace velmo {

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

// The settings a window is created with; unset settings keep the shell's defaults.
struct WindowSpec {
    std::string label;
    std::string page;  // application URL relative to the embedded front end, e.g. "index.html#/convert-panel"
    std::string title;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalPosition> position;  // top-left, logical units
    bool centered = false;
    bool resizable = true;
    bool transparent = false;  // window and page background
    bool decorations = true;
    bool always_on_top = false;
    bool shadow = true;
    bool visible = true;
    bool focused = true;
    bool skip_taskbar = false;
};

// What the window family's queries read about one window, in one snapshot. Positions and sizes
// are physical pixels (logical units times the scale factor), positions in desktop coordinates.
struct WindowInfo {
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Extent {
        int width = 0;
        int height = 0;
    };
    enum class Theme { Light, Dark };

    std::string title;
    double scale_factor = 1;
    Point inner_position, outer_position;
    Extent inner_size, outer_size;
    bool fullscreen = false, minimized = false, maximized = false, focused = false, decorated = true,
         resizable = true, maximizable = true, minimizable = true, closable = true, visible = false, enabled = true,
         always_on_top = false, always_on_bottom = false, skip_taskbar = false, on_all_workspaces = false,
         modal = false;
    Theme theme = Theme::Light;
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> focus() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> close() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> toggle_maximize() = 0;
    virtual Result<void> start_dragging() = 0;
    virtual Result<void> set_position(LogicalPosition position) = 0;
    virtual Result<bool> is_visible() = 0;
    // The window family's queries; backends without them keep this default.
    virtual Result<WindowInfo> info() { return make_error("window queries are not available"); }
};

using WindowRef = std::shared_ptr<Window>;

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Resized, Moved };

// A window event as the window-event hook sees it. For a close request the hook may veto the close
// with `cancel_close`; otherwise the shell closes the window once the hook returns.
class WindowEvent {
public:
    explicit WindowEvent(WindowEventKind kind) : m_kind(kind) {}
    WindowEventKind kind() const { return m_kind; }
    void cancel_close() { m_close_cancelled = true; }
    bool close_cancelled() const { return m_close_cancelled; }

private:
    WindowEventKind m_kind;
    bool m_close_cancelled = false;
};

inline void cancel_close(WindowEvent& event) { event.cancel_close(); }
inline Result<void> show_window(Window& window) { return window.show(); }
inline Result<void> focus_window(Window& window) { return window.focus(); }
inline Result<void> hide_window(Window& window) { return window.hide(); }

}  // namespace velmo
