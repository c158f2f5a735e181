#pragma once
// The user's download folder on this system: the XDG user directory DOWNLOAD.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/download_dir.h"

namespace velmo {

// The value of XDG_DOWNLOAD_DIR in the text of a user-dirs.dirs file, with "$HOME" replaced by
// `home`: nothing when the file has no usable line (only "$HOME/…" and absolute paths count).
std::optional<std::string> parse_user_download_dir(std::string_view file_text, std::string_view home);

// Reads $XDG_CONFIG_HOME/user-dirs.dirs at each call; falls back to "$HOME/Downloads"; nothing
// when the home folder is unknown.
std::shared_ptr<DownloadFolder> make_xdg_download_folder();

}  // namespace velmo
