#include "lib/commands/file_commands.h"

#include "clipboard/classify.h"
#include "platform/utf8.h"

namespace velmo {

Result<Json> select_download_dir(FolderPicker& picker, DownloadFolder* folders,
                                 const std::optional<std::string>& current_dir) {
    std::optional<std::string> start;
    if (current_dir)
        if (auto trimmed = trim_white_space(*current_dir); !trimmed.empty()) start = std::string(trimmed);
    if (!start && folders) start = folders->download_dir();
    if (start && start->empty()) start.reset();  // an empty path is never a start folder
    auto chosen = picker.pick_folder(start);
    // A path that is not UTF-8 cannot be sent as text, and one with replacement characters would
    // name another folder: refused, so the page keeps its folder.
    if (chosen && !is_valid_utf8(*chosen)) return make_error("所选文件夹的路径不是有效的 UTF-8 文本，请选择其他文件夹");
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
