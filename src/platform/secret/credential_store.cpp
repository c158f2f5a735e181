/*
 * Keeps named secrets in the desktop secret service through libsecret, under a schema with
 * application and item attributes. Each CredentialStore call starts one asynchronous libsecret
 * request on a PrivateLoop. Its private GMainContext is thread-default while the loop lives, so
 * the request's callback is dispatched there. wait() iterates that context until done() stores the
 * result, while a timer on the same context cancels the request after the time-out. The matching
 * finish function reads the result, then release() drops it; errors become Result errors through
 * store_error.
 */
#include "platform/secret/credential_store.h"

#include <libsecret/secret.h>

namespace velmo {

namespace {

const SecretSchema* session_schema() {
    // Built once and shared by every call. Items are matched only by these two string attributes,
    // so a secret is found only under the application and item it was stored with.
    static const SecretSchema schema = {
        "com.velmo.desktop.Session",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Runs one asynchronous libsecret call on a private main context of this thread and waits for it,
// cancelling it when the service takes longer than the time-out (an unlock prompt nobody answers).
class PrivateLoop {
public:
    explicit PrivateLoop(std::chrono::milliseconds timeout)
        : m_context(g_main_context_new()), m_cancellable(g_cancellable_new()) {
        g_main_context_push_thread_default(m_context);
        // The timer is attached to the private context, so it fires only while wait() iterates it.
        // It cancels the request, which then completes with a cancelled error instead of waiting
        // forever.
        m_timer = g_timeout_source_new(guint(timeout.count()));
        g_source_set_callback(
            m_timer, [](gpointer cancellable) {
                g_cancellable_cancel(G_CANCELLABLE(cancellable));
                return G_SOURCE_REMOVE;
            },
            m_cancellable, nullptr);
        g_source_attach(m_timer, m_context);
    }
    ~PrivateLoop() {
        // The timer is destroyed before the context is popped and released, so it cannot fire
        // after the loop is gone.
        g_source_destroy(m_timer);
        g_source_unref(m_timer);
        g_main_context_pop_thread_default(m_context);
        g_object_unref(m_cancellable);
        g_main_context_unref(m_context);
    }
    PrivateLoop(const PrivateLoop&) = delete;
    PrivateLoop& operator=(const PrivateLoop&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }

    // Iterates until the call's callback has stored its result.
    GAsyncResult* wait() {
        while (!m_result) g_main_context_iteration(m_context, TRUE);
        return m_result;
    }
    static void done(GObject*, GAsyncResult* result, gpointer self) {
        // Takes its own reference because the result handed to the callback is only borrowed;
        // release() drops it.
        static_cast<PrivateLoop*>(self)->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }
    void release() {
        if (m_result) g_object_unref(m_result);
        m_result = nullptr;
    }

private:
    GMainContext* m_context;
    GCancellable* m_cancellable;
    GSource* m_timer = nullptr;
    GAsyncResult* m_result = nullptr;
};

Error store_error(GError* error, const char* what) {
    // A cancellation is reported as a time-out, any other GError by its message, and a failure
    // with no error as "unknown error", e.g. "credential store: cannot write: unknown error". The
    // GError is freed here, so callers must not use it afterwards.
    std::string text = std::string("credential store: cannot ") + what + ": " +
                       (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "the service did not answer in time"
                        : error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return make_error(text);
}

std::string label_for(std::string_view item) {
    // Only the visible label depends on the item; lookups match on the attributes, never on this
    // label.
    return std::string(item == "access_token" ? "Velmo session token" : item == "refresh_token" ? "Velmo refresh token" : "Velmo secret");
}

}  // namespace

bool is_session_item(std::string_view item) { return item == "access_token" || item == "refresh_token"; }

CredentialStore::CredentialStore(std::string application, std::chrono::milliseconds timeout)
    : m_application(std::move(application)), m_timeout(timeout) {}

void CredentialStore::connect() const {
    PrivateLoop loop(m_timeout);
    // Opens the shared service with a session once so later calls can use it. A failure is dropped
    // here; each later call still reports its own error.
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, loop.cancellable(), PrivateLoop::done, &loop);
    GError* error = nullptr;
    SecretService* service = secret_service_get_finish(loop.wait(), &error);
    loop.release();
    if (error) g_error_free(error);
    if (service) g_object_unref(service);  // libsecret keeps the shared one for the calls
}

Result<std::optional<std::string>> CredentialStore::read(std::string_view item) const {
    const std::string name(item);
    PrivateLoop loop(m_timeout);
    secret_password_lookup(session_schema(), loop.cancellable(), PrivateLoop::done, &loop, "application", m_application.c_str(),
                           "item", name.c_str(), nullptr);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(loop.wait(), &error);
    loop.release();
    // Errors are checked before the null result: a lookup with no matching item returns null
    // without an error, which gives an empty optional rather than a failure.
    if (error) return store_error(error, "read");
    if (!secret) return std::optional<std::string>();
    std::string value(secret);
    secret_password_free(secret);  // wipes the copy libsecret made
    return std::optional<std::string>(std::move(value));
}

Result<void> CredentialStore::write(std::string_view item, std::string_view secret) const {
    const std::string name(item), value(secret), label = label_for(item);
    PrivateLoop loop(m_timeout);
    secret_password_store(session_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), loop.cancellable(),
                          PrivateLoop::done, &loop, "application", m_application.c_str(), "item", name.c_str(), nullptr);
    GError* error = nullptr;
    gboolean stored = secret_password_store_finish(loop.wait(), &error);
    loop.release();
    // A false result without a GError is reported by store_error as "unknown error".
    if (!stored) return store_error(error, "write");
    return {};
}

Result<void> CredentialStore::remove(std::string_view item) const {
    const std::string name(item);
    PrivateLoop loop(m_timeout);
    secret_password_clear(session_schema(), loop.cancellable(), PrivateLoop::done, &loop, "application", m_application.c_str(),
                          "item", name.c_str(), nullptr);
    GError* error = nullptr;
    secret_password_clear_finish(loop.wait(), &error);  // false without error: nothing was stored
    loop.release();
    if (error) return store_error(error, "delete");
    return {};
}

}  // namespace velmo
