/*
 * Runs the GTK folder chooser dialog and returns the chosen local path, then gives focus back to
 * the window that had it. GtkFolderPicker sends each call to run_picker on the main thread through
 * run_on_main_sync, so the caller blocks until the dialog closes.
 */
#include "platform/gtk/gtk_folder_picker.h"

#include <gtk/gtk.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"

namespace velmo::gtk {

namespace {

// The toplevel that has the focus now, so that it gets it back when the picker closes.
GObjectPtr<GtkWindow> active_window() {
    // The toplevel list does not own its windows, so the active one gets its own reference before
    // the list is freed. If several report active, the last one found wins.
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* active = nullptr;
    for (GList* item = toplevels; item; item = item->next)
        if (gtk_window_is_active(GTK_WINDOW(item->data))) active = GTK_WINDOW(item->data);
    if (active) g_object_ref(active);
    g_list_free(toplevels);
    return GObjectPtr<GtkWindow>(active);
}

// Main thread only.
std::optional<std::string> run_picker(const std::optional<std::string>& start_dir) {
    GObjectPtr<GtkWindow> previous = active_window();
    // GTK's own button texts, so they follow the user's language.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL,
                                                    g_dgettext("gtk30", "_Select"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // With no start folder, or an empty one, the chooser keeps its own starting folder.
    if (start_dir && !start_dir->empty()) gtk_file_chooser_set_current_folder(chooser, start_dir->c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // No parent: modal for the whole application rather than for one window.
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

    std::optional<std::string> chosen;
    // gtk_dialog_run spins a nested loop until the dialog answers. Cancel, closing the window or
    // any response other than Select leaves the result empty.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Even after Select, a null filename leaves nothing chosen.
        if (gchar* folder = gtk_file_chooser_get_filename(chooser)) {
            chosen = folder;
            g_free(folder);
        }
    }
    // The dialog is destroyed before the previous window is presented, so focus lands on that
    // window and not on the closing dialog.
    gtk_widget_destroy(dialog);
    if (previous) gtk_window_present(previous.get());
    return chosen;
}

class GtkFolderPicker final : public FolderPicker {
public:
    std::optional<std::string> pick_folder(const std::optional<std::string>& start_dir) override {
        std::optional<std::string> chosen;
        run_on_main_sync([&] { chosen = run_picker(start_dir); });
        return chosen;
    }
};

}  // namespace

std::shared_ptr<FolderPicker> make_gtk_folder_picker() { return std::make_shared<GtkFolderPicker>(); }

}  // namespace velmo::gtk
