// The pasteboard on GTK: the CLIPBOARD selection's plain text, read on the main thread.
#include "platform/gtk/pasteboard_gtk.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/gtk/main_thread.h"
#include "platform/pasteboard.h"
#include "platform/utf8.h"

namespace velmo::gtk {

namespace {

GtkClipboard* clipboard_selection() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

// The bytes an owner gives for UTF8_STRING, which any bytes may be: checked here, so that GTK's
// own conversion (which warns on every read of ill-formed text) never sees them. Nothing when the
// owner does not offer that target.
std::optional<std::string> read_utf8_target(GtkClipboard* clipboard) {
    GdkAtom utf8 = gdk_atom_intern_static_string("UTF8_STRING");
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, utf8);
    if (!data) return std::nullopt;
    std::optional<std::string> text;
    const gint length = gtk_selection_data_get_length(data);
    if (length >= 0 && gtk_selection_data_get_data_type(data) == utf8) {
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
        text = replace_invalid_utf8(std::string_view(bytes, size_t(length)));
    }
    gtk_selection_data_free(data);
    return text;
}

// Main thread. Waiting runs a nested main loop until the selection owner answers.
Result<std::optional<std::string>> read_text_on_main() {
    GtkClipboard* clipboard = clipboard_selection();
    if (!clipboard) return make_error("no display to read the pasteboard from");
    if (auto text = read_utf8_target(clipboard)) return text;
    // No UTF-8 text: either nothing offers text (empty, an image, files), or the owner offers text
    // in another form (STRING, COMPOUND_TEXT), which GTK converts.
    GdkAtom* targets = nullptr;
    gint count = 0;
    if (!gtk_clipboard_wait_for_targets(clipboard, &targets, &count)) return std::optional<std::string>();
    const bool offers_text = gtk_targets_include_text(targets, count);
    g_free(targets);
    if (!offers_text) return std::optional<std::string>();
    if (gchar* text = gtk_clipboard_wait_for_text(clipboard)) {
        std::string copy = replace_invalid_utf8(text);
        g_free(text);
        return std::optional<std::string>(std::move(copy));
    }
    return make_error("the pasteboard's text could not be converted to UTF-8");
}

// A read from another thread is carried out on the main thread and waited for. Each read there
// costs a round trip through the display server to the selection owner, so the last answer is
// reused until the display server reports a change of owner: an owner that sets new content takes
// the selection again, which the server reports. Errors are never reused.
class GtkPasteboard final : public Pasteboard {
public:
    // Main thread.
    GtkPasteboard() {
        GdkDisplay* display = gdk_display_get_default();
        GtkClipboard* clipboard = clipboard_selection();
        if (clipboard && gdk_display_supports_selection_notification(display)) {
            g_signal_connect(clipboard, "owner-change", G_CALLBACK(on_owner_change), this);
            m_owner_changes_reported = true;
        }
    }
    // Lives in the registry for the program's life, so the signal handler never outlives it.
    GtkPasteboard(const GtkPasteboard&) = delete;
    GtkPasteboard& operator=(const GtkPasteboard&) = delete;

    Result<void> open() override {
        bool reachable = false;
        run_on_main_sync([&] { reachable = clipboard_selection() != nullptr; });
        if (!reachable) return make_error("no display to read the pasteboard from");
        return {};
    }

    std::optional<uint64_t> change_count() override {
        if (!m_owner_changes_reported) return std::nullopt;
        std::lock_guard lock(m_mutex);
        return m_generation;
    }

    void wait_for_change(uint64_t seen) override {
        if (!m_owner_changes_reported) return;
        std::unique_lock lock(m_mutex);
        // The count is tested under the lock the signal handler takes, so a change between the
        // caller's read and this wait is not missed.
        m_owner_changed.wait(lock, [&] { return m_generation != seen; });
    }

    Result<std::optional<std::string>> clipboard_read_text() override {
        uint64_t generation;
        {
            std::lock_guard lock(m_mutex);
            if (m_reusable) return m_last;
            generation = m_generation;
        }
        Result<std::optional<std::string>> result = make_error("the pasteboard was not read");
        run_on_main_sync([&] { result = read_text_on_main(); });
        if (result && m_owner_changes_reported) {
            std::lock_guard lock(m_mutex);
            // An owner change seen during the read leaves the answer unconfirmed.
            if (generation == m_generation) {
                m_last = result.value();
                m_reusable = true;
            }
        }
        return result;
    }

private:
    static void on_owner_change(GtkClipboard*, GdkEvent*, gpointer self) {
        auto* pasteboard = static_cast<GtkPasteboard*>(self);
        {
            std::lock_guard lock(pasteboard->m_mutex);
            ++pasteboard->m_generation;
            pasteboard->m_reusable = false;
        }
        pasteboard->m_owner_changed.notify_all();
    }

    bool m_owner_changes_reported = false;
    std::mutex m_mutex;  // guards the members below; never held across a read
    std::condition_variable m_owner_changed;
    uint64_t m_generation = 0;
    bool m_reusable = false;
    std::optional<std::string> m_last;
};

}  // namespace

void register_pasteboard_service(const ApplicationHandle& app) {
    app.registry().put<Pasteboard>(std::make_shared<GtkPasteboard>());
}

}  // namespace velmo::gtk
