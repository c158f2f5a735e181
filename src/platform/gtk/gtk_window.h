#pragma once
// One native window hosting one web view with its own content manager, so the bridge always
// knows which window and page sent a message. Created and destroyed on the main thread; the
// Window operations may be called from any thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "platform/bridge_message.h"
#include "platform/bridge_parts.h"
#include "platform/bridge_uploads.h"
#include "platform/json.h"
#include "platform/window.h"

namespace velmo::gtk {

class GtkShell;

class GtkAppWindow final : public Window, public std::enable_shared_from_this<GtkAppWindow> {
public:
    GtkAppWindow(GtkShell& shell, const WindowSpec& spec);
    ~GtkAppWindow() override;

    // Builds the widgets and starts loading the page; main thread.
    void realize();

    const std::string& label() const override { return m_spec.label; }
    Result<void> show() override;
    Result<void> focus() override;
    Result<void> hide() override;
    Result<void> close() override;
    Result<void> minimize() override;
    Result<void> toggle_maximize() override;
    Result<void> start_dragging() override;
    Result<void> set_position(LogicalPosition position) override;
    Result<bool> is_visible() override;
    Result<WindowInfo> info() override;

    // Main thread only.
    void set_listening(const std::string& event, bool listening);
    void deliver_event(const std::string& event, const Json& message);
    WebKitWebView* web_view() const { return m_view; }
    GtkWindow* gtk_window() const { return m_window; }
    bool destroyed() const { return m_window == nullptr; }
    // Bytes sent beside the page's calls; any thread.
    BridgeUploads& uploads() { return m_uploads; }

private:
    template <class Fn>
    Result<void> on_main(Fn&& fn);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer self);
    static void on_link_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
    // Loads the window's own page, as its first load.
    void load_page();
    void present_when_idle();
    std::string page_url() const { return "velmo://localhost/" + m_spec.page; }
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);

    GtkShell& m_shell;
    WindowSpec m_spec;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    BridgeParts m_parts;  // long messages arriving in parts (main thread)
    BridgeUploads m_uploads;
    WebKitUserContentManager* m_content = nullptr;
    bool m_page_loaded = false;  // the page has been committed: from now on only its hash changes
    std::map<std::string, int> m_listening;
    struct Press {
        int button = 0;  // 0: no button is held
        int root_x = 0, root_y = 0;
        guint32 time = 0;
    };
    Press m_last_press;
};

}  // namespace velmo::gtk
