/*
 * Receives a command call, finds its command by name and runs its body, replying through
 * reply_to_call. Most commands run and reply on the calling thread. install_update goes to a
 * network task, and open_path and reveal_path go to a single serial worker; each takes the whole
 * call with it. run_command gathers a body's managed states and decoded arguments first and
 * replies with the first failure. command_runs_off_main and is_byte_argument answer questions
 * about a name before dispatch.
 */
#include "lib/commands/dispatch.h"

#include <memory>
#include <mutex>

#include "clipboard/states.h"
#include "lib/commands/arguments.h"
#include "lib/commands/clipboard_commands.h"
#include "lib/commands/command_names.h"
#include "lib/commands/file_commands.h"
#include "lib/commands/panel_commands.h"
#include "lib/commands/save_downloaded_file.h"
#include "lib/commands/settings_commands.h"
#include "lib/commands/update_commands.h"
#include "lib/pending_update.h"
#include "platform/download_dir.h"
#include "platform/folder_picker.h"
#include "platform/login_items.h"
#include "platform/open_command.h"
#include "platform/pasteboard.h"
#include "platform/serial_worker.h"

namespace velmo {

namespace {

// The open commands wait for the system's opener, which may take seconds: they run on a thread
// of their own, one after the other, so the main thread stays free and replies keep their order.
SerialWorker& open_worker() {
    // A function-local static, created on first use and shared by every open and reveal call.
    static SerialWorker worker("open-path");
    return worker;
}

// A managed state or service the command needs; the rejection names both.
template <class T>
Result<std::shared_ptr<T>> require(const ApplicationHandle& app, const CommandCall& call, std::string_view type) {
    // A false result from managed_state means nothing of type T is registered; that becomes the
    // error below.
    if (auto found = app.managed_state<T>()) return found;
    return make_error("command `" + call.name + "` needs `" + std::string(type) + "`, which is not registered");
}

// Each case obtains the body's inputs in order (state first, then the arguments as the table lists
// them); the first failure rejects the call before anything of the body runs.
Result<Json> run_command(Command command, const ApplicationHandle& app, CommandCall& call) {
// VELMO_TRY declares name from the expression and returns its error from run_command when it
// failed; it is undefined after the switch.
#define VELMO_TRY(name, expression) \
    auto name = (expression);       \
    if (!name) return name.error()

    switch (command) {
        case Command::GetLatestClipboard: {
            VELMO_TRY(state, require<ClipboardState>(app, call, "ClipboardState"));
            return get_latest_clipboard(*state.value());
        }
        case Command::OpenConvertPanel: {
            // An absent or null autoParseLink reaches the panel as an empty optional.
            VELMO_TRY(auto_parse_link, decode_call_argument<std::optional<bool>>(call, "autoParseLink"));
            return open_convert_panel(app, auto_parse_link.value());
        }
        case Command::HideConvertPanel: return hide_convert_panel(app);
        case Command::SetAiShareHosts: {
            VELMO_TRY(state, require<ShareHostsState>(app, call, "ShareHostsState"));
            VELMO_TRY(hosts, decode_call_argument<std::vector<std::string>>(call, "hosts"));
            return set_ai_share_hosts(*state.value(), std::move(hosts.value()));
        }
        case Command::SetAppSettings: {
            VELMO_TRY(state, require<AppSettingsState>(app, call, "AppSettingsState"));
            VELMO_TRY(settings, decode_call_argument<AppSettings>(call, "settings"));
            return set_app_settings(*state.value(), settings.value());
        }
        case Command::IsAutostartEnabled: {
            VELMO_TRY(login_items, require<LoginItems>(app, call, "LoginItems"));
            return is_autostart_enabled(*login_items.value());
        }
        case Command::SetAutostartEnabled: {
            // Here the argument is decoded before the service is required, so a bad enabled value
            // is reported even when LoginItems is missing.
            VELMO_TRY(enabled, decode_call_argument<bool>(call, "enabled"));
            VELMO_TRY(login_items, require<LoginItems>(app, call, "LoginItems"));
            return set_autostart_enabled(*login_items.value(), enabled.value());
        }
        case Command::SelectDownloadDir: {
            VELMO_TRY(current_dir, decode_call_argument<std::optional<std::string>>(call, "currentDir"));
            VELMO_TRY(picker, require<FolderPicker>(app, call, "FolderPicker"));
            // DownloadFolder is optional: get() passes null when it is not registered, instead of
            // rejecting the call.
            return select_download_dir(*picker.value(), app.managed_state<DownloadFolder>().get(),
                                       current_dir.value());
        }
        case Command::SaveDownloadedFile: {
            VELMO_TRY(file_name, decode_call_argument<std::string>(call, "fileName"));
            // Decoded in the middle of the three arguments, so a bad fileName is reported before
            // any byte error; the bytes are moved out of the call, which is why call is non-const.
            VELMO_TRY(bytes, take_byte_list_argument(call, "bytes"));
            VELMO_TRY(download_dir, decode_call_argument<std::optional<std::string>>(call, "downloadDir"));
            auto saved = save_downloaded_file(file_name.value(), bytes.value(), download_dir.value(),
                                              app.managed_state<DownloadFolder>().get());
            if (!saved) return saved.error();
            return to_json(saved.value());
        }
        case Command::OpenPath: {
            VELMO_TRY(path, decode_call_argument<std::string>(call, "path"));
            VELMO_TRY(opener, require<SystemOpener>(app, call, "SystemOpener"));
            return open_path(*opener.value(), path.value());
        }
        case Command::RevealPath: {
            VELMO_TRY(path, decode_call_argument<std::string>(call, "path"));
            VELMO_TRY(opener, require<SystemOpener>(app, call, "SystemOpener"));
            return reveal_path(*opener.value(), path.value());
        }
        case Command::ReadClipboardText: {
            auto pasteboard = open_pasteboard(app);  // cannot be opened: null, like no text
            return read_clipboard_text(pasteboard ? pasteboard.value().get() : nullptr);
        }
        case Command::GetAppVersion: return get_app_version();
        case Command::GetPendingUpdate: {
            VELMO_TRY(pending, require<PendingUpdate>(app, call, "PendingUpdate"));
            return get_pending_update(*pending.value());
        }
        case Command::InstallUpdate: return install_update(app);
    }
#undef VELMO_TRY
    // Reached only when command holds a value outside the listed cases, since every case returns.
    return make_error("command `" + call.name + "` has no body");
}

}  // namespace

// True only for save_downloaded_file; an unknown name gives false.
bool command_runs_off_main(std::string_view name) { return match_command(name) == Command::SaveDownloadedFile; }

bool is_byte_argument(std::string_view name, std::string_view key) {
    // Tells the parser which key to decode as a byte list while parsing: only "bytes" of
    // save_downloaded_file, which take_byte_list_argument later moves out.
    return key == "bytes" && match_command(name) == Command::SaveDownloadedFile;
}

bool dispatch_command(const ApplicationHandle& app, CommandCall& call) {
    auto command = match_command(call.name);
    // False means no command matched and nothing was replied; the call is left to the caller.
    if (!command) return false;
    if (*command == Command::InstallUpdate) {
        // The whole call moves to a worker, which replies.
        app.spawn_network_task([app, call = std::move(call)]() mutable { reply_to_call(call, install_update(app)); });
        return true;
    }
    if (*command == Command::OpenPath || *command == Command::RevealPath) {
        // A single worker runs these tasks in posting order, so replies to open and reveal come
        // back in the order of the calls.
        open_worker().post([app, command = *command, call = std::move(call)]() mutable {
            reply_to_call(call, run_command(command, app, call));
        });
        return true;
    }
    // Every other command runs and replies here on the calling thread, including when run_command
    // fails.
    reply_to_call(call, run_command(*command, app, call));
    return true;
}

}  // namespace velmo
