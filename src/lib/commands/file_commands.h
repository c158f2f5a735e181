#pragma once
// The folder picker, open and reveal commands.
#include <optional>
#include <string>

#include "platform/download_dir.h"
#include "platform/folder_picker.h"
#include "platform/json.h"
#include "platform/open_command.h"
#include "platform/result.h"

namespace velmo {

// Starts in `current_dir` trimmed, or, when not given or blank, in the user's download folder
// (`folders` may be null), or nowhere in particular. The chosen path, or null on cancel.
Result<Json> select_download_dir(FolderPicker& picker, DownloadFolder* folders,
                                 const std::optional<std::string>& current_dir);

// The path goes to the open command unchanged, as its one argument.
Result<Json> open_path(SystemOpener& opener, const std::string& path);
Result<Json> reveal_path(SystemOpener& opener, const std::string& path);

}  // namespace velmo
