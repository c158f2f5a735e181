#include "platform/gtk/gtk_shell.h"

#include <libsoup/soup.h>

#include <charconv>

#include "app_config.h"
#include "content_security_policy.h"
#include "platform/bridge_message.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/main_thread.h"
#include "platform/posix/paths.h"

namespace velmo::gtk {

namespace {

// "https://127.0.0.1:47443" → "127.0.0.1"
std::string host_of(std::string_view origin) {
    // Drops everything up to and including the scheme separator, then cuts at the first colon or
    // slash. An origin without a scheme is cut the same way.
    if (size_t scheme_end = origin.find("://"); scheme_end != std::string_view::npos) origin.remove_prefix(scheme_end + 3);
    return std::string(origin.substr(0, origin.find_first_of(":/")));
}

// Test builds only: the web views accept the local stand-in service's certificate, after checking
// that the test authority the build names has signed it. Release builds trust the system store.
void trust_test_service(WebKitWebContext* context) {
    // When the configured authority file name is empty, nothing is added.
    if (config::test_ca_file.empty()) return;
    const std::string ca_path(config::test_ca_file);
    // The server certificate is looked for as server.pem in the authority file's directory. A path
    // without a slash gives just server.pem, since npos plus 1 wraps to 0.
    const std::string server_path = ca_path.substr(0, ca_path.rfind('/') + 1) + "server.pem";
    GTlsCertificate* ca = g_tls_certificate_new_from_file(ca_path.c_str(), nullptr);
    GTlsCertificate* server = g_tls_certificate_new_from_file(server_path.c_str(), nullptr);
    // Verification must return no flags at all. A missing file or a failed check leaves every host
    // without an exception.
    if (ca && server && g_tls_certificate_verify(server, nullptr, ca) == 0)
        for (auto origin : {config::service_origin, config::file_host_1, config::file_host_2})
            webkit_web_context_allow_tls_certificate_for_host(context, server, host_of(origin).c_str());
    // Both certificates are released here, whether or not they were allowed for a host.
    if (ca) g_object_unref(ca);
    if (server) g_object_unref(server);
}

}  // namespace

GtkShell::GtkShell(AppHooks& hooks, const AssetTable& assets, bool automation)
    : m_hooks(hooks), m_assets(assets), m_automation(automation) {}

// Builds the context in a fixed order: first the website data manager with per-program data and
// cache directories, then the sandbox and the page guard. The velmo scheme is then registered and
// marked secure and CORS-enabled in the security manager.
void GtkShell::start(const ApplicationHandle& app, GdkPixbuf* icon) {
    m_app = std::make_unique<ApplicationHandle>(app);
    m_icon = icon;
    const std::string data = data_dir(config::identifier) + "/webkit";
    const std::string cache = cache_dir(config::identifier) + "/webkit";
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_set_sandbox_enabled(m_context, TRUE);
    guard_page_requests();
    // The handler gets this shell as user data with no destroy function, so the shell must outlive
    // the context's use of the scheme.
    webkit_web_context_register_uri_scheme(m_context, "velmo", serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "velmo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmo");
    // Nothing reaches the service before the panel's page has loaded: this waits until the loop is idle.
    run_when_idle([context = m_context] { trust_test_service(context); }, G_PRIORITY_LOW);
    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        // This shell is the handler's user data, so it must stay alive as long as the context can
        // start an automation session.
        g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

void GtkShell::guard_page_requests() {
    // The web processes refuse requests to loopback and private addresses and plain http, except
    // to the service and its file hosts (the extension's initialisation data).
    m_page_guard = PageGuardFolder::create();
    // If the guard folder cannot be created, the context runs with no extension directory and no
    // origin list.
    if (!m_page_guard) return;
    webkit_web_context_set_web_extensions_directory(m_context, m_page_guard->path().c_str());
    // The strings live in a local array so the C pointers in texts stay valid until
    // g_variant_new_strv has copied them.
    const std::string origins[] = {std::string(config::service_origin), std::string(config::file_host_1),
                                   std::string(config::file_host_2)};
    const gchar* texts[] = {origins[0].c_str(), origins[1].c_str(), origins[2].c_str()};
    // The three origins go to the extension as its initialisation data, in the order service
    // origin, first file host, second file host.
    webkit_web_context_set_web_extensions_initialization_user_data(m_context, g_variant_new_strv(texts, 3));
}

namespace {

// Marks a posted upload chunk under the velmo scheme, as opposed to a request for a front-end
// file.
constexpr std::string_view upload_path = "/.bridge/upload/";

void finish_request(WebKitURISchemeRequest* request, guint status, const std::string& type, std::string text) {
    // The text moves to the heap, and GBytes deletes it through the free function. The bytes
    // therefore stay valid as long as the response stream reads them, without a copy.
    auto* body = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    // Every response carries the program's Content-Security-Policy beside its content type, error
    // replies included.
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(config::content_security_policy).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Drops this function's own references to the response, stream and bytes; the headers were
    // handed to the response above.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Reads the next bytes of a request body into `data`, at most `room` of them: 0 at its end.
Result<size_t> read_body(GInputStream* body, unsigned char* data, size_t room) {
    size_t total = 0;
    // Loops because one read may return fewer bytes than asked. It stops when room is full, at end
    // of stream or on the first error. A null body reads as 0 bytes.
    while (body && total < room) {
        GError* error = nullptr;
        const gssize count = g_input_stream_read(body, data + total, room - total, nullptr, &error);
        if (count < 0) {
            // A negative count with no GError still fails, using a fixed text.
            Error failure{error ? error->message : "the request body could not be read"};
            if (error) g_error_free(error);
            return failure;
        }
        if (count == 0) break;
        total += size_t(count);
    }
    return total;
}

}  // namespace

namespace {

// A page's request for a file of the front end, answered off the main thread: the file is found
// and decompressed by a worker of GLib's pool, and the request finished back on the main thread.
struct AssetJob {
    // Points into the shell's asset table, which must outlive the job.
    const AssetTable* assets;
    std::string path;
    // Result has no empty state, so this placeholder error is overwritten by the worker.
    Result<AssetResponse> answer = make_error("the file was not looked up");
};

// Runs on a GLib pool thread and touches nothing of WebKit: only the lookup and decompression
// happen here. The boolean return just triggers the completion callback.
void answer_asset_job(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<AssetJob*>(data);
    job->answer = answer_asset_request(*job->assets, job->path);
    g_task_return_boolean(task, TRUE);
}

// Runs in the main context the task was made in. The answer becomes a 200 response with its
// content type, or a not-found error. The request reference taken in serve_asset is dropped at the
// end.
void finish_asset_job(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<WebKitURISchemeRequest*>(data);
    auto& answer = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)))->answer;
    if (answer) {
        finish_request(request, 200, answer.value().content_type, std::move(answer.value().body));
    } else {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().text.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    g_object_unref(request);
}

}  // namespace

void GtkShell::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // The rest of the path after the upload prefix, such as token/offset, goes to receive_upload,
    // which answers on this thread.
    if (path && std::string_view(path).starts_with(upload_path))
        return shell->receive_upload(request, std::string_view(path).substr(upload_path.size()));
    // The task holds its own reference to the request until finish_asset_job. The job is deleted
    // together with the task's data.
    GTask* task = g_task_new(nullptr, nullptr, finish_asset_job, g_object_ref(request));
    g_task_set_task_data(task, new AssetJob{&shell->m_assets, path ? path : "/"},
                         [](gpointer job) { delete static_cast<AssetJob*>(job); });
    g_task_run_in_thread(task, answer_asset_job);
    // Drops only the creating reference; the task stays alive while its thread runs.
    g_object_unref(task);
}

// Only a live window whose web view sent the request may upload, and only by POST. The rest of the
// path is token/offset, and the offset must be all decimal digits. For example, ab12/65536 appends
// to token ab12 starting at byte 65536.
void GtkShell::receive_upload(WebKitURISchemeRequest* request, std::string_view target) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    std::shared_ptr<GtkAppWindow> window;
    for (const auto& [label, candidate] : m_windows)
        if (!candidate->destroyed() && candidate->web_view() == view) window = candidate;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!window || !method || std::string_view(method) != "POST")
        return finish_request(request, 405, "text/plain", "uploads are sent by POST from the program's pages");
    // ".../<token>/<offset>": where in the upload the body starts.
    const size_t slash = target.find('/');
    size_t offset = 0;
    // With no slash, the digits are empty and the request is refused below. So are ab12/ and
    // ab12/12x.
    const std::string_view digits = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    // A number too large for size_t returns an error code and is refused as well.
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size())
        return finish_request(request, 400, "text/plain", "an upload body names where it starts");
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    // The token is everything before the first slash. The body is read straight into the window's
    // upload store by read_body, chunk by chunk.
    auto appended = window->uploads().append(target.substr(0, slash), offset,
                                             [body](unsigned char* data, size_t room) { return read_body(body, data, room); });
    // The body stream reference is dropped once append has finished reading it.
    if (body) g_object_unref(body);
    if (!appended) return finish_request(request, 400, "text/plain", appended.error().text);
    finish_request(request, 200, "text/plain", "");
}

// Returns the first live window that has a web view, or null when there is none.
WebKitWebView* GtkShell::any_web_view() const {
    for (const auto& [label, window] : m_windows)
        if (!window->destroyed() && window->web_view()) return window->web_view();
    return nullptr;
}

// Looks the label up on the main thread while the caller waits. A window that is destroyed but
// still in the map counts as absent.
WindowRef GtkShell::find_window(std::string_view label) {
    WindowRef found;
    gtk::run_on_main_sync([&] {
        auto it = m_windows.find(label);
        if (it != m_windows.end() && !it->second->destroyed()) found = it->second;
    });
    return found;
}

// Runs on the main thread. The window enters the map before realize runs, so lookups made during
// realize already find it.
Result<std::shared_ptr<GtkAppWindow>> GtkShell::create_on_main(const WindowSpec& spec) {
    if (m_windows.contains(spec.label))
        return make_error("a window with the label `" + spec.label + "` already exists");
    if (spec.label.empty()) return make_error("a window needs a label");
    auto window = std::make_shared<GtkAppWindow>(*this, spec);
    m_windows.emplace(spec.label, window);
    window->realize();
    return window;
}

// Creation always runs on the main thread. The caller blocks and gets either the new window's
// reference or the creation error.
Result<WindowRef> GtkShell::create_window(const WindowSpec& spec) {
    Result<WindowRef> result = make_error("window was not created");
    gtk::run_on_main_sync([&] {
        auto created = create_on_main(spec);
        if (created)
            result = WindowRef(created.value());
        else
            result = created.error();
    });
    return result;
}

void GtkShell::emit_to_all(std::string_view event, const Json& payload) {
    Json message = {{"event", event}, {"payload", payload}};
    std::string name(event);
    // The message and name are moved into the lambda, so the caller's payload need not outlive
    // this call. Delivery happens later, on the main thread, to every window still in the map.
    gtk::run_on_main([this, message = std::move(message), name = std::move(name)] {
        for (auto& [label, window] : m_windows) window->deliver_event(name, message);
    });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
    Json message = {{"event", event}, {"payload", payload}};
    gtk::run_on_main([this, message = std::move(message), name = std::string(event), label = std::string(label)] {
        // An unknown label, or a window already forgotten when this runs, drops the event without
        // an error.
        if (auto it = m_windows.find(label); it != m_windows.end()) it->second->deliver_event(name, message);
    });
}

void GtkShell::run_on_main(std::function<void()> fn) { gtk::run_on_main(std::move(fn)); }
// Unlike run_on_main, this waits until fn has run.
void GtkShell::run_on_main_sync(std::function<void()> fn) { gtk::run_on_main_sync(fn); }
bool GtkShell::on_main_thread() const { return gtk::on_main_thread(); }

void GtkShell::quit() {
    // Posted rather than called, so any thread may ask. The loop ends after the main thread
    // reaches this task.
    gtk::run_on_main([] { gtk_main_quit(); });
}

namespace {

// Messages up to this size are decoded on the main thread (well under a millisecond); larger ones,
// such as a saved document's bytes, on the worker.
constexpr size_t inline_decode_limit = 256 * 1024;

// Replies with the text of an exception that a command or the decoder let out: none leaves here.
template <class Fn>
void guarded(ReplyChannel& reply, Fn&& fn) {
    // Any exception becomes an error reply on the same channel. For example, a thrown
    // std::runtime_error("bad") replies "internal error: bad".
    try {
        fn();
    } catch (const std::exception& error) {
        reply.reply(make_error(std::string("internal error: ") + error.what()));
    } catch (...) {
        reply.reply(make_error("internal error"));
    }
}

}  // namespace

CallLane& GtkShell::lane_of(const std::string& label) {
    // A lane is made on first use for a label and never removed here. Each lane is given a way to
    // post work to the main thread.
    auto it = m_lanes.find(label);
    if (it == m_lanes.end())
        it = m_lanes.emplace(label, CallLane([](std::function<void()> fn) { gtk::run_on_main(std::move(fn)); })).first;
    return it->second;
}

void GtkShell::dispatch(GtkAppWindow& window, const std::string& page_url, BridgeText text, ReplyChannel::Sink sink) {
    // One lane per window: its calls run in the order they were sent, also when one of them runs on
    // the worker, so its replies keep that order; the other window is not held up.
    std::weak_ptr<GtkAppWindow> weak = window.weak_from_this();
    lane_of(window.label()).submit([this, weak, page_url, text = std::move(text), sink = std::move(sink)](CallLane::Finish finish) {
        // page_url, text, sink and finish are copied in because the decode may run later on the
        // worker.
        auto decode = [this, weak, page_url, text, sink, finish] {
            run_decoded(weak, page_url, decode_bridge_message(text.views(), m_hooks.byte_argument), sink, finish);
        };
        // For example, a 100 KiB message decodes at once inside the lane, while a 2 MiB one is
        // posted to the worker. Either way, the lane starts the next call only after finish.
        if (text.size() <= inline_decode_limit)
            decode();
        else
            m_worker.post(decode);
    });
}

void GtkShell::dispatch(GtkAppWindow& window, const std::string& page_url, std::shared_ptr<StreamedDecode> decode,
                        ReplyChannel::Sink sink) {
    // In the lane where the message's last part came, as for a message in one piece; the call
    // runs on the worker once decoded (the decode's own thread ends there).
    std::weak_ptr<GtkAppWindow> weak = window.weak_from_this();
    lane_of(window.label()).submit([this, weak, page_url, decode, sink](CallLane::Finish finish) {
        decode->then([this, weak, page_url, sink, finish](StreamedDecode::Decoded decoded) {
            // The decoded result arrives on the decode's own thread. It moves into a shared_ptr so
            // the copyable lambda posted to the worker can carry it.
            auto result = std::make_shared<StreamedDecode::Decoded>(std::move(decoded));
            m_worker.post([this, weak, page_url, sink, finish, result] {
                run_decoded(weak, page_url, std::move(*result), sink, finish);
            });
        });
    });
}

// Every path ends by calling finish once, here or in run_call, which lets the lane start the
// window's next call.
void GtkShell::run_decoded(std::weak_ptr<GtkAppWindow> weak, const std::string& page_url,
                           StreamedDecode::Decoded decoded, ReplyChannel::Sink sink, CallLane::Finish finish) {
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&decoded)) {
        // A message that failed to decode is answered under the id the decoder recovered, and the
        // lane is released at once.
        ReplyChannel(std::move(failure->id), sink).reply(make_error(std::move(failure->text)));
        return finish();
    }
    run_call(weak, page_url, std::move(std::get<BridgeMessage>(decoded)), sink, finish);
}

void GtkShell::run_call(std::weak_ptr<GtkAppWindow> weak, const std::string& page_url, BridgeMessage message,
                        ReplyChannel::Sink sink, CallLane::Finish finish) {
    ReplyChannel reply(std::move(message.id), std::move(sink));
    if (!message.uploads.is_null() && page_url.starts_with("velmo://localhost/")) {
        auto window = weak.lock();
        // A window closed while the call waited in the lane can no longer supply its uploads, so
        // the call fails.
        auto attached = window ? attach_uploads(message, window->uploads(), m_hooks.byte_argument)
                               : Result<void>(make_error("the window was closed"));
        if (!attached) {
            reply.reply(attached.error());
            return finish();
        }
    }
    auto call = std::make_shared<CommandCall>(CommandCall{std::move(message.cmd), std::move(message.args),
                                                          std::move(message.raw_payload), {}, reply,
                                                          std::move(message.byte_args)});
    // The window label stays empty until the call runs and the window is confirmed alive.
    call->caller = {"", page_url, page_url.starts_with("velmo://localhost/")};
    if (!call->caller.local_origin) {
        reply_to_call(*call, make_error("command " + call->name + " refused: page is not part of the application"));
        return finish();
    }
    // Platform commands always run on the main thread. Other commands run off it only when the
    // runs_off_main hook exists and returns true for the name.
    const bool off_main = !is_platform_command(call->name) && m_hooks.runs_off_main && m_hooks.runs_off_main(call->name);
    auto run = [this, weak, call, finish] {
        guarded(call->reply, [&] {
            auto window = weak.lock();
            // Checked again at run time, since the window may have closed after the call was
            // queued.
            if (!window || window->destroyed()) return reply_to_call(*call, make_error("the window was closed"));
            call->caller.window_label = window->label();
            run_on_this_thread(*window, *call);
        });
        // finish runs even when guarded caught an exception, so one failing call never stalls the
        // window's lane.
        finish();
    };
    if (off_main)
        gtk::on_main_thread() ? m_worker.post(run) : run();
    else
        gtk::run_on_main(run);
}

void GtkShell::run_on_this_thread(GtkAppWindow& window, CommandCall& call) {
    // A platform command must pass the access check first, when one is set, and is then looked up
    // by name. An unknown name is answered with an error.
    if (is_platform_command(call.name)) {
        if (m_access_check)
            if (auto allowed = m_access_check(call); !allowed) return reply_to_call(call, allowed.error());
        const PlatformCommandFn* fn = m_platform_commands.find(call.name);
        if (!fn) return reply_to_call(call, make_error("unknown platform command " + call.name));
        std::weak_ptr<GtkAppWindow> weak = window.weak_from_this();
        // The context gives the command the app, the window and a listening switch. The switch
        // holds the window weakly, so a kept switch does not keep the window alive.
        PlatformCallContext context{*m_app, window.shared_from_this(), [weak](const std::string& event, bool on) {
                                        if (auto w = weak.lock()) w->set_listening(event, on);
                                    }};
        (*fn)(call, context);
        return;
    }
    // Any other command goes to the command handler hook. A missing hook, or a false return,
    // replies with "unknown command".
    if (!m_hooks.command_handler || !m_hooks.command_handler(*m_app, call))
        reply_to_call(call, make_error("unknown command " + call.name));
}

void GtkShell::window_event(GtkAppWindow& window, WindowEvent& event) {
    // With no hook set, the event is ignored.
    if (m_hooks.window_event) m_hooks.window_event(window, event);
}

// The last reference is moved into a heap copy that an idle callback deletes. It therefore drops
// on a later idle pass, not inside the handler still running on the window. An unknown label does
// nothing.
void GtkShell::forget_window(const std::string& label) {
    // Keep the object alive until the signal handler that called us has returned.
    if (auto it = m_windows.find(label); it != m_windows.end()) {
        auto keep = it->second;
        m_windows.erase(it);
        g_idle_add([](gpointer data) { delete static_cast<std::shared_ptr<GtkAppWindow>*>(data); return G_SOURCE_REMOVE; },
                   new std::shared_ptr<GtkAppWindow>(std::move(keep)));
    }
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    // The session is told the application name and version 1.0.0. Its create-web-view signal is
    // connected so the driver's browsing context is the panel.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "velmo");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    // The driver asks for a browsing context when its session starts: it gets the panel. A slow
    // start may not have run the setup sequence that opens it yet, so the loop runs until it has.
    auto* shell = static_cast<GtkShell*>(self);
    auto panel = [shell]() -> WebKitWebView* {
        auto it = shell->m_windows.find(std::string_view("convert-panel"));
        return it != shell->m_windows.end() && !it->second->destroyed() ? it->second->web_view() : nullptr;
    };
    // Waits at most 30 seconds. The 100 ms timeout only wakes the blocking loop iteration, so the
    // deadline is checked even when nothing else is pending.
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    guint wake = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!panel() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    // Null if the panel is still missing when the deadline passes.
    return panel();
}

}  // namespace velmo::gtk
