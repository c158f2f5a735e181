#include "lib/commands/save_downloaded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "lib/commands/file_naming.h"
#include "clipboard/classify.h"
#include "platform/utf8.h"

namespace velmo {

namespace {

constexpr const char* nul_in_path = "file name contained an unexpected NUL byte";
constexpr const char* folder_not_utf8 = "下载文件夹的路径不是有效的 UTF-8 文本";

enum class Created { Yes, Taken };

// Creates `path` for writing and fills it. The file is created exclusively and a symbolic link in
// its place is never followed, so nothing is overwritten and nothing is written outside the folder:
// a name that turns out to be taken here (a dangling link, or a file that appeared meanwhile) sends
// the caller on to the next candidate.
Result<Created> create_and_write(const std::string& path, std::span<const unsigned char> bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return Created::Taken;
        return make_error(std::strerror(errno));
    }
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int failure = errno;
            ::close(fd);
            return make_error(std::strerror(failure));
        }
        written += size_t(n);
    }
    if (::close(fd) != 0 && errno != EINTR) return make_error(std::strerror(errno));
    return Created::Yes;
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

    // Tries one name: the saved file, or nothing when the name is taken.
    auto try_name = [&](std::string candidate_name) -> Result<std::optional<SavedFile>> {
        std::string candidate = join_folder(folder, candidate_name);
        if (!path_is_free(candidate)) return std::optional<SavedFile>();
        auto created = create_and_write(candidate, bytes);
        if (!created) return created.error();
        if (created.value() == Created::Taken) return std::optional<SavedFile>();
        return std::optional(SavedFile{std::move(candidate_name), std::move(candidate)});
    };

    // With no name the first candidate would be the folder itself, which is never free.
    const std::optional<std::string> name = saved_name_component(file_name);
    if (name) {
        auto saved = try_name(*name);
        if (!saved) return saved.error();
        if (saved.value()) return std::move(*saved.value());
    }
    const NameParts parts = split_saved_name(name);
    for (unsigned long long n = 1;; ++n) {
        auto saved = try_name(numbered_name(parts, n));
        if (!saved) return saved.error();
        if (saved.value()) return std::move(*saved.value());
    }
}

}  // namespace velmo
