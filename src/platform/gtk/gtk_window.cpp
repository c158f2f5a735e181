/*
 * Builds and drives one top-level GTK window holding a WebKit view for the shell. realize()
 * creates the window from its spec, gives it its own user content manager carrying the bridge
 * relay script and the link-click script, creates the view (related to an already open one when
 * there is one), and loads the window's page. Page calls arrive in on_script_message, which
 * answers upload requests itself, assembles parted messages in m_parts and hands the rest to
 * GtkShell::dispatch, with a sink that carries the reply back to the main thread. Public
 * operations run through on_main, synchronously on the main thread, and fail once the window is
 * destroyed; on_decide_policy and on_load_changed keep the top of the view on the window's own
 * page.
 */
#include "platform/gtk/gtk_window.h"

#include <cstring>
#include <future>
#include <utility>

#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/main_thread.h"
#include "platform/navigation_rule.h"
#include "app_config.h"
#include "platform/gtk/web_view_menu.h"

namespace velmo::gtk {

namespace {

// Each world name and handler name pair must match elsewhere. The relay script looks up
// window.webkit.messageHandlers.velmo, the reply signal is
// "script-message-with-reply-received::velmo", and deliver_event evaluates in bridge_world, where
// __velmoDeliver was defined. Renaming one without the others cuts the bridge.
constexpr const char* bridge_world = "velmo-bridge";
constexpr const char* bridge_handler = "velmo";
// The link script's handler lives in a world of its own, so page scripts in the bridge world
// cannot post to it, and link scripts cannot reach the bridge handler.
constexpr const char* link_world = "velmo-links";
constexpr const char* link_handler = "velmoLinks";

// Runs in the bridge's isolated world of the top frame only, on pages of the application scheme.
// It relays the page's calls to the native handler and hands replies and events back, all through
// DOM events on the top document, which frames cannot reach.
constexpr const char* relay_script = R"JS(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmo;
  if (!handler) return;
  const send = (name, text) => document.dispatchEvent(new CustomEvent(name, { detail: text }));
  // A long message goes in parts of at most a mebi-character, so that no single hand-over holds
  // the program's main thread (see bridge_parts.h); the next part is on its way while the one
  // before is handled, and waits for that one's answer before the one after it. The page may
  // hand a long message over in pieces ("velmo:call-piece" events, then "velmo:call" with the last
  // one), which are sent as parts as they stand, without joining them first.
  const PART = 1 << 20;
  let transfers = 0;
  let pieces = [];
  const post = async (message) => {
    const length = message.reduce((sum, piece) => sum + piece.length, 0);
    if (length <= PART) return handler.postMessage(message.join(""));
    const transfer = ++transfers;
    let index = 0;
    let previous = null;  // the part before, not yet answered
    for (let i = 0; i < message.length; i++) {
      let text = message[i];
      message[i] = "";  // let go of each piece once sent
      if (i + 1 < message.length && (text.charCodeAt(text.length - 1) & 0xfc00) === 0xd800) {
        message[i + 1] = text.slice(-1) + message[i + 1];  // keep a pair split between pieces whole
        text = text.slice(0, -1);
      }
      for (let at = 0; at < text.length || (at === 0 && i === message.length - 1); ) {
        let end = Math.min(at + PART, text.length);
        if (end < text.length && (text.charCodeAt(end - 1) & 0xfc00) === 0xd800) end--;  // keep pairs whole
        const last = end === text.length && i === message.length - 1;
        const header = "\x01" + transfer + (last ? ":0:" : ":1:") + length + ":" + index++ + "\n";
        const sent = handler.postMessage(header + text.slice(at, end));
        if (previous) {
          const reply = await previous;
          if (reply !== "") return reply;  // an answer before the last part: the message was refused
        }
        if (last) return sent;
        previous = sent;
        at = end;
      }
    }
  };
  document.addEventListener("velmo:call-piece", (event) => {
    if (typeof event.detail === "string") pieces.push(event.detail);
  });
  const failed = (id, error) =>
    send("velmo:reply", JSON.stringify({ id, ok: false, error: String((error && error.message) || error) }));
  document.addEventListener("velmo:call", (event) => {
    const text = event.detail;
    const message = pieces;
    pieces = [];
    if (typeof text !== "string") return;
    message.push(text);
    const whole = message.length === 1 ? text : undefined;
    const head = message[0].slice(0, 40);
    post(message).then(
      (reply) => send("velmo:reply", reply),
      (error) => {
        let id = null;
        try { id = whole !== undefined ? JSON.parse(whole).id : Number(/^\{"id":(\d+)[,}]/.exec(head)[1]); } catch (_) {}
        failed(id, error);
      });
  });
  // Opens an upload for bytes that go beside a call ({id, size}; see bridge_uploads.h): the reply
  // names it, and the page sends the bytes to the application scheme.
  document.addEventListener("velmo:upload", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    handler.postMessage("\x02" + text).then(
      (reply) => send("velmo:reply", reply),
      (error) => {
        let id = null;
        try { id = JSON.parse(text).id; } catch (_) {}
        failed(id, error);
      });
  });
  window.__velmoDeliver = (text) => send("velmo:event", text);
})();
)JS";

// The user-script pattern for the pages of an origin: "https://host:port" → "https://host/*"
// (patterns name no port).
std::string pages_of(std::string_view origin) {
    const size_t host = origin.find("://");
    // With no scheme separator, the whole origin is taken as it stands.
    if (host == std::string_view::npos) return std::string(origin) + "/*";
    const std::string_view rest = origin.substr(host + 3);
    const size_t end = rest.starts_with('[') ? rest.find(']') + 1 : rest.find(':');
    return std::string(origin.substr(0, host + 3)) + std::string(rest.substr(0, end)) + "/*";
}

// `{"id", "size"}` → the reply that names the new upload, or refuses it.
std::string open_upload(BridgeUploads& uploads, std::string_view request) {
    // The id stays null unless the request parses as an object, so a refused unparsable request is
    // answered with "id": null.
    Json id;
    // This error stands unless a well-formed size opens an upload; then it is replaced by the
    // token or by the error from uploads.open.
    Result<std::string> token = make_error("malformed bridge message");
    // Requests of 100 characters or more are refused as malformed without being parsed.
    if (request.size() < 100) {
        // Parsing with exceptions off yields a discarded value on bad input; that value is not an
        // object, so it falls through to the refusal.
        Json parsed = Json::parse(request, nullptr, false);
        if (parsed.is_object()) {
            id = parsed.value("id", Json());
            // Only a non-negative integer size opens an upload. For example, {"id":3,"size":-1} is
            // answered {"id":3,"ok":false,"error":"malformed bridge message"}.
            if (auto size = parsed.find("size"); size != parsed.end() && size->is_number_unsigned())
                token = uploads.open(size->get<size_t>());
        }
    }
    // The reply shape matches the other bridge replies, so the relay hands it to the page as an
    // ordinary "velmo:reply".
    if (!token) return dump_for_bridge({{"id", id}, {"ok", false}, {"error", token.error().text}});
    // The page uses the returned token in the application-scheme address it sends the bytes to,
    // which the shell reads as "<token>/<offset>".
    return dump_for_bridge({{"id", id}, {"ok", true}, {"value", token.value()}});
}

}  // namespace

// The part assembler is built with the hooks' byte-argument test, taken from the shell.
GtkAppWindow::GtkAppWindow(GtkShell& shell, const WindowSpec& spec)
    : m_shell(shell), m_spec(spec), m_parts(shell.byte_argument()) {}

// m_content holds the reference returned by webkit_user_content_manager_new. It stays null if
// realize() never ran.
GtkAppWindow::~GtkAppWindow() {
    if (m_content) g_object_unref(m_content);
}

// Order matters here. The content manager, its scripts and its handlers must exist before the view
// is created with them, and the page is loaded only after every signal is connected and the view
// is in the window.
void GtkAppWindow::realize() {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, m_spec.title.c_str());
    gtk_window_set_decorated(m_window, m_spec.decorations);
    gtk_window_set_resizable(m_window, m_spec.resizable);
    gtk_window_set_keep_above(m_window, m_spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(m_window, m_spec.skip_taskbar);
    // The skip_taskbar flag also hides the window from pagers.
    gtk_window_set_skip_pager_hint(m_window, m_spec.skip_taskbar);
    // A window created unfocused (the notice) is mapped without taking the keyboard; it still
    // takes it when clicked.
    gtk_window_set_focus_on_map(m_window, m_spec.focused);
    // The label serves as the window role.
    gtk_window_set_role(m_window, m_spec.label.c_str());
    // This is only the starting size; a resizable window can still be resized by the user.
    if (m_spec.inner_size)
        gtk_window_set_default_size(m_window, int(m_spec.inner_size->width), int(m_spec.inner_size->height));
    if (m_spec.min_inner_size) {
        // The hints are zeroed and only GDK_HINT_MIN_SIZE is passed, so only the two minimum
        // fields count.
        GdkGeometry hints{};
        hints.min_width = int(m_spec.min_inner_size->width);
        hints.min_height = int(m_spec.min_inner_size->height);
        gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A window that is not resizable also gets its inner size as a size request.
    if (!m_spec.resizable && m_spec.inner_size)
        gtk_widget_set_size_request(GTK_WIDGET(m_window), int(m_spec.inner_size->width), int(m_spec.inner_size->height));
    // An explicit position takes precedence over centering; with neither, the window manager
    // places the window.
    if (m_spec.position)
        gtk_window_move(m_window, int(m_spec.position->x), int(m_spec.position->y));
    else if (m_spec.centered)
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    // An RGBA visual is set only where the screen offers one. App-paintable keeps GTK from filling
    // the background, and together with the clear view background below this leaves the page's own
    // transparency visible.
    if (m_spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(m_window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(m_window), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
    }
    // The icon comes from the shell and may be null, in which case none is set.
    if (GdkPixbuf* icon = m_shell.window_icon()) gtk_window_set_icon(m_window, icon);

    m_content = webkit_user_content_manager_new();
    const char* allow[] = {"velmo://*/*", nullptr};
    WebKitUserScript* relay = webkit_user_script_new_for_world(relay_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                               bridge_world, allow, nullptr);
    webkit_user_content_manager_add_script(m_content, relay);
    // The content manager keeps its own reference to the script, so the local one is released.
    webkit_user_script_unref(relay);
    // The link-click script, in every frame of the application's pages and the service's, in a
    // world of its own whose message handler only opens links.
    const std::string service_pages = pages_of(config::service_origin);
    // The link script covers the application scheme's pages and those of the service origin,
    // turned into a pattern by pages_of.
    const char* link_pages[] = {"velmo://*/*", service_pages.c_str(), nullptr};
    WebKitUserScript* links = webkit_user_script_new_for_world(
        m_shell.link_script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        link_world, link_pages, nullptr);
    webkit_user_content_manager_add_script(m_content, links);
    webkit_user_script_unref(links);
    // This handler takes no reply, and its callback only opens links. The bridge handler
    // registered below replies to each message and is reachable only from bridge_world.
    g_signal_connect(m_content, "script-message-received::velmoLinks", G_CALLBACK(on_link_message), this);
    webkit_user_content_manager_register_script_message_handler_in_world(m_content, link_handler, link_world);
    g_signal_connect(m_content, "script-message-with-reply-received::velmo", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content, bridge_handler, bridge_world);

    // The program's windows share one web process (a related view) instead of starting one each;
    // each view keeps its own content manager, so the bridge still knows which window sent a call.
    // Only pages of the application scheme ever load at the top of these views.
    // A related view takes its context from the view it is related to; naming both is an error.
    WebKitWebView* related = m_shell.any_web_view();
    // Only one of "related-view" and "web-context" is passed. The first view takes the shell's
    // context, and every later one takes it from the view it is related to.
    m_view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                    m_content, "is-controlled-by-automation", m_shell.automation(), nullptr)
                                     : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_shell.web_context(),
                                                    "user-content-manager", m_content, "is-controlled-by-automation",
                                                    m_shell.automation(), nullptr));
    // A transparent window also clears the view's background; otherwise the view paints over the
    // RGBA window.
    if (m_spec.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_view, &clear);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    // Scripts may not open windows; on_decide_policy and on_create also refuse any new view.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    // These handlers all receive this window as user data, so the window must outlive its view and
    // widget.
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(m_view, "button-release-event", G_CALLBACK(on_button_release), this);
    // The context menu is trimmed to editing items.
    keep_only_edit_items_in_context_menu(m_view);
    // Closing from the window manager goes through on_delete, which can cancel it. destroy tears
    // the window down.
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key_press), this);

    // The view is shown here, and the window only below if the spec asks for it. A hidden window
    // still loads its page.
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    gtk_widget_show(GTK_WIDGET(m_view));
    // Under test, the pages' console messages (content security policy refusals among them) go to
    // standard output, where the tests read them.
    if (m_shell.automation()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // Loading starts before the window is shown, so the page loads even for hidden windows.
    load_page();
    if (m_spec.visible) {
        gtk_widget_show(GTK_WIDGET(m_window));
        // Focus is taken later, from the idle loop, for the reason given on present_when_idle.
        if (m_spec.focused) present_when_idle();
    }
}

// Taking the focus waits for the display server, which is busy mapping the window and starting
// the page's web process: the loop does it once that work has been handed on.
void GtkAppWindow::present_when_idle() {
    // A weak reference keeps the queued task from holding the window alive; if it was closed or
    // destroyed meanwhile, the task does nothing.
    run_when_idle([weak = weak_from_this()] {
        auto window = weak.lock();
        // Hidden meanwhile: it stays hidden.
        if (window && !window->destroyed() && gtk_widget_get_visible(GTK_WIDGET(window->m_window)))
            gtk_window_present(window->m_window);
    }, G_PRIORITY_DEFAULT_IDLE);
}

// run_on_main_sync returns only after the lambda ran, so capturing fn and result by reference is
// sound. The destroyed check runs on the main thread, the same thread as on_destroy, so the two
// cannot interleave.
template <class Fn>
Result<void> GtkAppWindow::on_main(Fn&& fn) {
    Result<void> result;
    run_on_main_sync([&] {
        if (destroyed())
            result = make_error("window " + m_spec.label + " no longer exists");
        else
            result = fn();
    });
    return result;
}

Result<void> GtkAppWindow::show() {
    // Deiconifying as well brings back a window that was minimized, not only one that was hidden.
    return on_main([&]() -> Result<void> {
        gtk_widget_show(GTK_WIDGET(m_window));
        gtk_window_deiconify(m_window);
        return {};
    });
}

Result<void> GtkAppWindow::focus() {
    return on_main([&]() -> Result<void> {
        // GDK_CURRENT_TIME is passed because a call from the page comes with no event timestamp.
        gtk_window_present_with_time(m_window, GDK_CURRENT_TIME);
        return {};
    });
}

Result<void> GtkAppWindow::hide() {
    return on_main([&]() -> Result<void> {
        gtk_widget_hide(GTK_WIDGET(m_window));
        return {};
    });
}

Result<void> GtkAppWindow::close() {
    // A close from the page goes through the same hook as the window manager's close request.
    return on_main([&]() -> Result<void> {
        // on_delete returns TRUE when a hook cancelled the close. Only otherwise is the widget
        // destroyed, which runs on_destroy.
        if (!on_delete(GTK_WIDGET(m_window), nullptr, this)) gtk_widget_destroy(GTK_WIDGET(m_window));
        return {};
    });
}

Result<void> GtkAppWindow::minimize() {
    return on_main([&]() -> Result<void> {
        gtk_window_iconify(m_window);
        return {};
    });
}

Result<void> GtkAppWindow::toggle_maximize() {
    return on_main([&]() -> Result<void> {
        if (gtk_window_is_maximized(m_window))
            gtk_window_unmaximize(m_window);
        else
            gtk_window_maximize(m_window);
        return {};
    });
}

// m_last_press is set by on_button_press and cleared on release. Exchanging it here means a second
// call for the same press fails with "no mouse button is pressed".
Result<void> GtkAppWindow::start_dragging() {
    return on_main([&]() -> Result<void> {
        // Only a press that is still held starts a drag; the drag takes it over.
        if (m_last_press.button == 0) return make_error("no mouse button is pressed");
        const Press press = std::exchange(m_last_press, Press{});
        gtk_window_begin_move_drag(m_window, press.button, press.root_x, press.root_y, press.time);
        return {};
    });
}

Result<void> GtkAppWindow::set_position(LogicalPosition position) {
    return on_main([&]() -> Result<void> {
        gtk_window_move(m_window, int(position.x), int(position.y));
        return {};
    });
}

Result<bool> GtkAppWindow::is_visible() {
    bool visible = false;
    auto result = on_main([&]() -> Result<void> {
        visible = gtk_widget_get_visible(GTK_WIDGET(m_window));
        return {};
    });
    if (!result) return result.error();
    return visible;
}

Result<WindowInfo> GtkAppWindow::info() {
    WindowInfo info;
    auto result = on_main([&]() -> Result<void> {
        GtkWidget* widget = GTK_WIDGET(m_window);
        // Sizes and positions are reported in physical pixels: 800×600 logical at scale 2 gives
        // 1600×1200.
        const int scale = gtk_widget_get_scale_factor(widget);
        auto physical = [scale](int v) { return v * scale; };
        info.title = gtk_window_get_title(m_window) ? gtk_window_get_title(m_window) : "";
        info.scale_factor = scale;
        info.decorated = gtk_window_get_decorated(m_window);
        info.resizable = gtk_window_get_resizable(m_window);
        info.maximizable = info.resizable;  // GTK has no separate flag
        info.minimizable = gtk_window_get_type_hint(m_window) == GDK_WINDOW_TYPE_HINT_NORMAL;
        info.closable = gtk_window_get_deletable(m_window);
        info.visible = gtk_widget_get_visible(widget);
        info.enabled = gtk_widget_get_sensitive(widget);
        info.skip_taskbar = gtk_window_get_skip_taskbar_hint(m_window);
        info.modal = gtk_window_get_modal(m_window);
        info.focused = gtk_window_is_active(m_window);
        info.maximized = gtk_window_is_maximized(m_window);

        // Until the GDK window exists, inner and outer values both come from the GtkWindow's
        // position and size; once it exists, they are replaced by its origin and size and by its
        // frame extents.
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(m_window, &x, &y);
        gtk_window_get_size(m_window, &width, &height);
        info.outer_position = info.inner_position = {physical(x), physical(y)};
        info.outer_size = info.inner_size = {physical(width), physical(height)};
        if (GdkWindow* gdk = gtk_widget_get_window(widget)) {
            GdkWindowState state = gdk_window_get_state(gdk);
            info.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
            info.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
            info.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
            info.always_on_bottom = state & GDK_WINDOW_STATE_BELOW;
            info.on_all_workspaces = state & GDK_WINDOW_STATE_STICKY;
            gdk_window_get_origin(gdk, &x, &y);
            info.inner_position = {physical(x), physical(y)};
            info.inner_size = {physical(gdk_window_get_width(gdk)), physical(gdk_window_get_height(gdk))};
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            info.outer_position = {physical(frame.x), physical(frame.y)};
            info.outer_size = {physical(frame.width), physical(frame.height)};
        }

        // The theme is dark when the setting prefers dark or the theme name ends in "-dark", as
        // with "Adwaita-dark"; otherwise it is light.
        gboolean prefer_dark = FALSE;
        gchar* theme_name = nullptr;
        g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme", &prefer_dark,
                     "gtk-theme-name", &theme_name, nullptr);
        bool dark_theme = theme_name && g_str_has_suffix(theme_name, "-dark");
        g_free(theme_name);
        info.theme = prefer_dark || dark_theme ? WindowInfo::Theme::Dark : WindowInfo::Theme::Light;
        return {};
    });
    if (!result) return result.error();
    return info;
}

// Listeners are counted per event. A count that falls to zero is erased, so contains() means at
// least one listener. For example, on, on, off leaves count 1 and the event is still delivered; an
// extra off stays at zero.
void GtkAppWindow::set_listening(const std::string& event, bool listening) {
    int& count = m_listening[event];
    count = listening ? count + 1 : std::max(0, count - 1);
    if (count == 0) m_listening.erase(event);
}

// Events nobody listens for, and any event for a destroyed window, are dropped here.
void GtkAppWindow::deliver_event(const std::string& event, const Json& message) {
    if (destroyed() || !m_listening.contains(event)) return;
    // The message is dumped to JSON text, and that text is dumped again as a JSON string, so the
    // script passes it as one string literal. __velmoDeliver turns it into a "velmo:event" event.
    std::string script = "window.__velmoDeliver && window.__velmoDeliver(" + dump_for_bridge(Json(dump_for_bridge(message))) + ")";
    // The script is evaluated in bridge_world, the only world where __velmoDeliver exists, with no
    // callback for its result.
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, bridge_world, nullptr, nullptr, nullptr, nullptr);
}

// Returning TRUE stops GTK from destroying the window; that happens when a shell hook cancelled
// the close request.
gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    WindowEvent event(WindowEventKind::CloseRequested);
    window->m_shell.window_event(*window, event);
    return event.close_cancelled();
}

// The pointers are cleared before the shell hears of it, so handlers reached from the Destroyed
// event do not use the widgets being torn down. forget_window comes last; nothing touches window
// after it.
void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    window->m_window = nullptr;
    window->m_view = nullptr;
    WindowEvent event(WindowEventKind::Destroyed);
    window->m_shell.window_event(*window, event);
    window->m_shell.forget_window(window->label());
}

gboolean GtkAppWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    // Ctrl+Q, in either case, quits the whole program from any window, and returning TRUE keeps
    // the key from the page.
    if ((event->state & GDK_CONTROL_MASK) && (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q)) {
        window->m_shell.quit();
        return TRUE;
    }
    return FALSE;
}

gboolean GtkAppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    // The press is kept for start_dragging. FALSE lets the page still receive the click.
    window->m_last_press = {int(event->button), int(event->x_root), int(event->y_root), event->time};
    return FALSE;
}

gboolean GtkAppWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    // Only the release of the recorded button clears it, so releasing another button does not
    // cancel a pending drag.
    if (int(event->button) == window->m_last_press.button) window->m_last_press = Press{};
    return FALSE;
}

gboolean GtkAppWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    // Returning FALSE for a destroyed window leaves the reply unhandled by this code.
    if (window->destroyed()) return FALSE;
    const char* uri = webkit_web_view_get_uri(window->m_view);
    // The reply and the JS context are referenced because the answer may come after this handler
    // returns. answer releases both, so it must run exactly once per message and on the main
    // thread.
    webkit_script_message_reply_ref(reply);
    JSCContext* context = jsc_value_get_context(value);
    g_object_ref(context);
    // Main thread only, once per message.
    auto answer = [reply, context](const std::string& reply_text) {
        JSCValue* answer = jsc_value_new_string(context, reply_text.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    };
    // The sink may be called from any thread: it serialises the reply there and posts only the
    // finished text to the main thread.
    auto sink = [answer](const Json& message) {
        run_on_main([answer, reply_text = dump_for_bridge(message)] { answer(reply_text); });
    };

    // A value that is not a string leaves the piece empty, and it goes on to dispatch as an
    // ordinary whole message.
    BridgeText::Piece piece;
    if (jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        piece.text = std::string_view(raw, std::strlen(raw));
        // The owner frees the g_malloc'd text when the last holder of the piece drops it, so the
        // view stays valid while the message moves between threads without being copied.
        piece.owner = std::shared_ptr<const char>(raw, [](const char* p) { g_free(const_cast<char*>(p)); });
    }
    // A leading \x02 byte marks an upload request from the relay. It is answered at once, on this
    // thread.
    if (piece.text.starts_with('\x02')) {
        answer(open_upload(window->m_uploads, piece.text.substr(1)));
        return TRUE;
    }
    if (BridgeParts::is_part(piece.text)) {
        // The parts assembler returns one of three outcomes: an error with the message id, a
        // finished decode, or neither while more parts are due.
        auto step = window->m_parts.accept(std::move(piece));
        if (step.error) {
            ReplyChannel(std::move(step.id), sink).reply(make_error(*step.error));
            return TRUE;
        }
        if (!step.decode) {
            // The relay reads an empty reply as "go on" and any other reply before the last part
            // as a refusal.
            answer("");  // the relay sends the next part
            return TRUE;
        }
        // The view's address is taken when the message arrives, so the shell judges the call
        // against the page that sent it.
        window->m_shell.dispatch(*window, uri ? uri : "", std::move(step.decode), sink);
        return TRUE;
    }
    // A message in one piece is wrapped as a single-piece BridgeText.
    BridgeText text;
    text.pieces.push_back(std::move(piece));
    window->m_shell.dispatch(*window, uri ? uri : "", std::move(text), sink);
    return TRUE;
}

void GtkAppWindow::load_page() {
    // Clearing m_page_loaded makes the policy checks treat the next top document as the window's
    // first load, until on_load_changed sees it commit.
    m_page_loaded = false;
    webkit_web_view_load_uri(m_view, page_url().c_str());
}

// Returning FALSE leaves the decision to WebKit's default, which lets it go through. Returning
// TRUE after ignore refuses it.
gboolean GtkAppWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<GtkAppWindow*>(self);
    const std::string page = window->page_url();
    bool allowed = true;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // No new windows or related views: they would share this view's content manager.
        allowed = false;
        break;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const char* current = webkit_web_view_get_uri(view);
        const NavigationRequest request{
            uri ? uri : "", current ? current : "", page, window->m_page_loaded,
            bool(webkit_navigation_action_is_user_gesture(action)),
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD};
        // A request with no address is refused. An allowed reload of the page resets
        // m_page_loaded, so the reloaded page is judged as a first load again.
        allowed = uri && may_navigate(request);
        if (allowed && is_page_reload(request)) window->m_page_loaded = false;
        break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // Only a response tells the top frame from the others: refused there, before anything of
        // the new document is shown, the page stays as it is.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        // Only the main frame's main resource is checked here; responses for subframes and
        // subresources pass.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response))
            allowed = uri && may_show_top_document(uri, page, window->m_page_loaded);
        break;
    }
    default:
        break;
    }
    if (allowed) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkAppWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    // Only a committed load matters: a new top document has then replaced the old one.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<GtkAppWindow*>(self);
    // Uploads are cleared on every commit, including a reload of the window's own page.
    window->m_uploads.clear();  // the page that opened them is gone
    const char* uri = webkit_web_view_get_uri(view);
    // The window's own page (its first load, or a reload).
    if (uri && may_show_top_document(uri, window->page_url(), false)) {
        window->m_page_loaded = true;
        return;
    }
    // A last resort for a top-level document that came without a policy decision: it has
    // already replaced the front end, which is loaded again.
    webkit_web_view_stop_loading(view);
    // load_page resets m_page_loaded before reloading the window's page.
    window->load_page();
}

// Returning TRUE suppresses WebKit's error page. Before the first load it returns FALSE, so a
// failing first load still shows one.
gboolean GtkAppWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    // A top-level load that was refused or failed shows no error page in place of the window's
    // page once that has loaded: the page stays.
    return static_cast<GtkAppWindow*>(self)->m_page_loaded;
}

void GtkAppWindow::on_link_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    // Messages that are not strings are ignored.
    if (!jsc_value_is_string(value)) return;
    char* url = jsc_value_to_string(value);
    // The char* is copied into a std::string for open_link before being freed; with no opener set,
    // the link is dropped.
    static_cast<GtkAppWindow*>(self)->m_shell.open_link(url);
    g_free(url);
}

// Returning null creates no view, so a page cannot get a second view sharing this window's content
// manager.
GtkWidget* GtkAppWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace velmo::gtk
