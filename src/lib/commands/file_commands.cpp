#include "lib/commands/file_commands.h"

#include "clipboard/classify.h"

namespace velmo {

Result<Json> select_download_dir(FolderPicker& picker, DownloadFolder* folders,
                                 const std::optional<std::string>& current_dir) {
    std::optional<std::string> start;
    if (current_dir)
        if (auto trimmed = trim_white_space(*current_dir); !trimmed.empty()) start = std::string(trimmed);
    if (!start && folders) start = folders->download_dir();
    if (start && start->empty()) start.reset();  // an empty path is never a start folder
    auto chosen = picker.pick_folder(start);
    return chosen ? Json(*chosen) : Json(nullptr);
}

Result<Json> open_path(SystemOpener& opener, const std::string& path) {
    auto opened = opener.open(path);
    if (!opened) return opened.error();
    if (!opened.value()) return make_error("打开文件失败");
    return Json(nullptr);
}

Result<Json> reveal_path(SystemOpener& opener, const std::string& path) {
    auto revealed = opener.reveal(path);
    if (!revealed) return revealed.error();
    if (!revealed.value()) return make_error("打开所在文件夹失败");
    return Json(nullptr);
}

}  // namespace velmo
