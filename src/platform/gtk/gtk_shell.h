#pragma once
// The GTK 3 + WebKitGTK desktop shell: windows by label, the web context with the application
// scheme, the bridge dispatch and the event fan-out.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_builder.h"
#include "platform/assets.h"
#include "platform/bridge_message.h"
#include "platform/bridge_parts.h"
#include "platform/gtk/page_guard_folder.h"
#include "platform/opener/opener_commands.h"
#include "platform/platform_commands.h"
#include "platform/serial_worker.h"
#include "platform/shell.h"

namespace velmo::gtk {

class GtkAppWindow;

class GtkShell final : public Shell {
public:
    GtkShell(AppHooks& hooks, const AssetTable& assets, bool automation);

    // Shell
    WindowRef find_window(std::string_view label) override;
    Result<WindowRef> create_window(const WindowSpec& spec) override;
    void emit_to_all(std::string_view event, const Json& payload) override;
    void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
    void run_on_main(std::function<void()> fn) override;
    void run_on_main_sync(std::function<void()> fn) override;
    bool on_main_thread() const override;
    void quit() override;

    // Main thread only: set up once the toolkit is initialised.
    void start(const ApplicationHandle& app, GdkPixbuf* icon);
    // Once the main loop has ended: removes what start() wrote (the web process extension's folder).
    void end() { m_page_guard.reset(); }
    PlatformCommands& platform_commands() { return m_platform_commands; }
    void set_access_check(AccessCheck check) { m_access_check = std::move(check); }
    // The script every frame runs against clicks on links, and what opens the links it reports.
    void set_link_handling(std::string script, LinkOpener open) {
        m_link_script = std::move(script);
        m_open_link = std::move(open);
    }

    // Used by the windows, on the main thread.
    WebKitWebContext* web_context() const { return m_context; }
    bool automation() const { return m_automation; }
    GdkPixbuf* window_icon() const { return m_icon; }
    const std::string& link_script() const { return m_link_script; }
    void open_link(const std::string& url) const {
        if (m_open_link) m_open_link(url);
    }
    // The web view of a window that is still open, or null.
    WebKitWebView* any_web_view() const;
    // Decodes and runs one bridge message; the reply goes to `sink`, from any thread.
    void dispatch(GtkAppWindow& window, const std::string& page_url, BridgeText text, ReplyChannel::Sink sink);
    // The same for a message that came in parts, decoded as they came.
    void dispatch(GtkAppWindow& window, const std::string& page_url, std::shared_ptr<StreamedDecode> decode,
                  ReplyChannel::Sink sink);
    const ByteArgumentTest& byte_argument() const { return m_hooks.byte_argument; }
    void window_event(GtkAppWindow& window, WindowEvent& event);
    void forget_window(const std::string& label);

private:
    static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
    void guard_page_requests();
    // A body of bytes for an upload that the page's bridge opened (bridge_uploads.h); `target` is
    // "<token>/<offset>".
    void receive_upload(WebKitURISchemeRequest* request, std::string_view target);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
    Result<std::shared_ptr<GtkAppWindow>> create_on_main(const WindowSpec& spec);
    CallLane& lane_of(const std::string& label);
    // Answers a decode failure, or runs the call; then `finish`.
    void run_decoded(std::weak_ptr<GtkAppWindow> window, const std::string& page_url, StreamedDecode::Decoded decoded,
                     ReplyChannel::Sink sink, CallLane::Finish finish);
    // On the thread that decoded the message: runs the call where it belongs, then `finish`.
    void run_call(std::weak_ptr<GtkAppWindow> window, const std::string& page_url, BridgeMessage message,
                  ReplyChannel::Sink sink, CallLane::Finish finish);
    void run_on_this_thread(GtkAppWindow& window, CommandCall& call);

    AppHooks& m_hooks;
    const AssetTable& m_assets;
    bool m_automation;
    std::unique_ptr<ApplicationHandle> m_app;
    WebKitWebContext* m_context = nullptr;
    std::unique_ptr<PageGuardFolder> m_page_guard;
    GdkPixbuf* m_icon = nullptr;
    PlatformCommands m_platform_commands;
    AccessCheck m_access_check;
    std::string m_link_script;
    LinkOpener m_open_link;
    std::map<std::string, std::shared_ptr<GtkAppWindow>, std::less<>> m_windows;  // main thread only
    std::map<std::string, CallLane> m_lanes;                                         // main thread only
    SerialWorker m_worker{"bridge"};  // decodes large messages, runs the commands that write files
};

}  // namespace velmo::gtk
