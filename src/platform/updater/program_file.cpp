/*
 * Replaces an installed executable in one step. The new bytes go to a temporary file beside it,
 * take the old permission bits, are flushed to disk, and are renamed over the old path before the
 * folder itself is flushed. The temporary name is the path plus ".update-" and mkostemp's six
 * characters. is_update_name recognises that shape, so remove_stale_updates can delete files that
 * an interrupted replace_program left behind.
 */
#include "platform/updater/program_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

namespace velmo {

namespace {

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

constexpr std::string_view update_suffix = ".update-";
constexpr size_t unique_part = 6;  // mkostemp's "XXXXXX"

// `name` is `program` + ".update-" + six letters or digits.
bool is_update_name(std::string_view name, std::string_view program) {
    // For example, program "app" needs exactly 3 + 8 + 6 = 17 characters, as in
    // "app.update-a1B2c3".
    if (name.size() != program.size() + update_suffix.size() + unique_part || !name.starts_with(program)) return false;
    name.remove_prefix(program.size());
    if (!name.starts_with(update_suffix)) return false;
    name.remove_prefix(update_suffix.size());
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

// For example, "/usr/bin/app" gives "/usr/bin", and "/app" gives "/" rather than an empty string.
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin without progress; a short
        // write just advances past what was written.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

Result<std::string> running_program_path() {
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the returned length bounds the path.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return make_error(system_error("cannot find the installed program"));
    std::string path(buffer, static_cast<size_t>(n));
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return make_error("the installed program is no longer at " + path);
    return path;
}

Result<void> replace_program(const std::string& path, std::string_view program) {
    struct stat current;
    if (::stat(path.c_str(), &current) != 0) return make_error(system_error("cannot read " + path));
    const std::string folder = folder_of(path);
    std::string temp = path + std::string(update_suffix) + "XXXXXX";
    // The temporary file sits in the target's own folder, so the rename stays on one filesystem
    // and swaps the name in one step.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return make_error(system_error("cannot write the update into " + folder));

    auto fail = [&](const std::string& what) -> Result<void> {
        // The message is built before close and unlink, so it carries the errno of the step that
        // failed.
        Error error = make_error(system_error(what));
        ::close(fd);
        ::unlink(temp.c_str());
        return error;
    };
    if (!write_all(fd, program)) return fail("cannot write the update into " + folder);
    if (::fchmod(fd, current.st_mode & 07777) != 0) return fail("cannot make the update executable");
    // This flush comes before the rename, so the name never points at bytes that are not yet on
    // disk.
    if (::fsync(fd) != 0) return fail("cannot write the update into " + folder);
    // close releases the descriptor even when it fails, so this path unlinks without calling fail,
    // which would close it again.
    if (::close(fd) != 0) {
        Error error = make_error(system_error("cannot write the update into " + folder));
        ::unlink(temp.c_str());
        return error;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Error error = make_error(system_error("Failed to move the new program into place"));
        ::unlink(temp.c_str());
        return error;
    }
    // The rename itself reaches the disk with the folder.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace velmo

namespace velmo {

void remove_stale_updates(const std::string& path) {
    const std::string folder = folder_of(path);
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path becomes the name.
    const std::string program = path.substr(path.rfind('/') + 1);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    const int dir = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_update_name(entry->d_name, program)) continue;
        struct stat info;
        // AT_SYMLINK_NOFOLLOW keeps a link named like an update from counting as a regular file.
        // Only this user's regular files are removed, and removal failures are ignored.
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::getuid())
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace velmo
