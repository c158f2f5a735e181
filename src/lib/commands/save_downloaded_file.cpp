#include "lib/commands/save_downloaded_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lib/commands/file_naming.h"
#include "lib/commands/whole_file.h"
#include "clipboard/classify.h"
#include "platform/utf8.h"

namespace velmo {

namespace {

constexpr const char* nul_in_path = "file name contained an unexpected NUL byte";
constexpr const char* folder_not_utf8 = "下载文件夹的路径不是有效的 UTF-8 文本";

// The longest file name the folder's file system takes.
size_t name_limit(const std::string& folder) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

}  // namespace

Json to_json(const SavedFile& saved) { return Json{{"fileName", saved.file_name}, {"path", saved.path}}; }

bool path_is_free(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) != 0;
}

Result<SavedFile> save_downloaded_file(std::string_view file_name, std::span<const unsigned char> bytes,
                                       const std::optional<std::string>& download_dir, DownloadFolder* folders) {
    std::string folder;
    if (download_dir) folder = std::string(trim_white_space(*download_dir));
    if (folder.empty()) {
        auto user_folder = folders ? folders->download_dir() : std::nullopt;
        if (!user_folder || user_folder->empty()) return make_error("unknown path");
        folder = std::move(*user_folder);
    }
    // Refused before anything is written: the reply could not name the saved file's path.
    if (!is_valid_utf8(folder)) return make_error(folder_not_utf8);
    if (folder.find('\0') != std::string::npos || file_name.find('\0') != std::string_view::npos)
        return make_error(nul_in_path);

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return make_error(error.message());

    // The bytes are written and synced first, then linked into place under the first free name,
    // so no name ever shows a partial file and a failure leaves nothing behind.
    auto file = WholeFile::create(folder);
    if (!file) return file.error();
    if (auto written = file.value().write(bytes); !written) return written.error();
    if (auto synced = file.value().sync(); !synced) return synced.error();

    // Tries one name: the saved file, or nothing when the name is taken.
    auto try_name = [&](std::string candidate_name) -> Result<std::optional<SavedFile>> {
        std::string candidate = join_folder(folder, candidate_name);
        if (!path_is_free(candidate)) return std::optional<SavedFile>();
        auto placed = file.value().place_as(candidate);
        if (!placed) return placed.error();
        if (placed.value() == WholeFile::Placed::Taken) return std::optional<SavedFile>();
        return std::optional(SavedFile{std::move(candidate_name), std::move(candidate)});
    };

    // Names too long for the folder are shortened to fit, numbered ones as well.
    const size_t limit = name_limit(folder);
    // With no name the first candidate would be the folder itself, which is never free.
    const std::optional<std::string> name = saved_name_component(file_name);
    if (name) {
        auto saved = try_name(fitted_name(*name, limit));
        if (!saved) return saved.error();
        if (saved.value()) return std::move(*saved.value());
    }
    const NameParts parts = split_saved_name(name);
    for (unsigned long long n = 1;; ++n) {
        auto saved = try_name(numbered_name(parts, n, limit));
        if (!saved) return saved.error();
        if (saved.value()) return std::move(*saved.value());
    }
}

}  // namespace velmo
