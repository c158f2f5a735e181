/*
 * Maps command names to the Command enum and back. command_table gives each enum value its name at
 * the index of its numeric value, and the static_assert checks this at compile time. match_command
 * narrows the candidates by name length and then compares them against command_name.
 */
#include "lib/commands/command_names.h"

#include <array>

namespace velmo {

namespace {

struct NamedCommand {
    std::string_view name;
    Command command;
};

// Entries must stay in enum order, because command_name indexes this table by the enum's value;
// command_count fixes the table's size.
constexpr std::array<NamedCommand, command_count> command_table{{
    {"get_latest_clipboard", Command::GetLatestClipboard},
    {"open_convert_panel", Command::OpenConvertPanel},
    {"hide_convert_panel", Command::HideConvertPanel},
    {"set_ai_share_hosts", Command::SetAiShareHosts},
    {"set_app_settings", Command::SetAppSettings},
    {"is_autostart_enabled", Command::IsAutostartEnabled},
    {"set_autostart_enabled", Command::SetAutostartEnabled},
    {"select_download_dir", Command::SelectDownloadDir},
    {"save_downloaded_file", Command::SaveDownloadedFile},
    {"open_path", Command::OpenPath},
    {"reveal_path", Command::RevealPath},
    {"read_clipboard_text", Command::ReadClipboardText},
    {"get_app_version", Command::GetAppVersion},
    {"get_pending_update", Command::GetPendingUpdate},
    {"install_update", Command::InstallUpdate},
}};

constexpr bool table_follows_enum() {
    for (size_t i = 0; i < command_table.size(); ++i)
        if (size_t(command_table[i].command) != i) return false;
    return true;
}
static_assert(table_follows_enum());

// Compares name with each candidate's table name; the first exact match wins.
std::optional<Command> first_equal(std::string_view name, std::initializer_list<Command> candidates) {
    for (Command candidate : candidates)
        if (command_name(candidate) == name) return candidate;
    return std::nullopt;
}

}  // namespace

std::string_view command_name(Command command) { return command_table[size_t(command)].name; }

std::optional<Command> match_command(std::string_view name) {
    using enum Command;
    // The cases are the lengths of the table's names; for example, "open_path" has 9 characters
    // and "get_latest_clipboard" has 20. A new or renamed command must be listed under its name's
    // length, or it never matches.
    switch (name.size()) {
        case 9: return first_equal(name, {OpenPath});
        case 11: return first_equal(name, {RevealPath});
        case 14: return first_equal(name, {InstallUpdate});
        case 15: return first_equal(name, {GetAppVersion});
        case 16: return first_equal(name, {SetAppSettings});
        case 18: return first_equal(name, {OpenConvertPanel, HideConvertPanel, SetAiShareHosts, GetPendingUpdate});
        case 19: return first_equal(name, {SelectDownloadDir, ReadClipboardText});
        case 20: return first_equal(name, {GetLatestClipboard, IsAutostartEnabled, SaveDownloadedFile});
        case 21: return first_equal(name, {SetAutostartEnabled});
        default: return std::nullopt;
    }
}

}  // namespace velmo
