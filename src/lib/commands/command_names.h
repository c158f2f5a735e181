#pragma once
// The program's 15 commands and the matching of a called name against them.
#include <optional>
#include <string_view>

namespace velmo {

enum class Command {
    GetLatestClipboard,
    OpenConvertPanel,
    HideConvertPanel,
    SetAiShareHosts,
    SetAppSettings,
    IsAutostartEnabled,
    SetAutostartEnabled,
    SelectDownloadDir,
    SaveDownloadedFile,
    OpenPath,
    RevealPath,
    ReadClipboardText,
    GetAppVersion,
    GetPendingUpdate,
    InstallUpdate,
};

inline constexpr int command_count = 15;

// Exact, case-sensitive match: the length picks the few candidates, then the bytes decide.
std::optional<Command> match_command(std::string_view name);
std::string_view command_name(Command command);

}  // namespace velmo
