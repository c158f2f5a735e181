#include "lib/commands/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "lib/commands/file_naming.h"

namespace velmo {

namespace {

Error os_error(int code) { return make_error(std::strerror(code)); }

struct NamedTemporary {
    int fd;
    std::string path;
};

// Folders whose file system has no unnamed files (O_TMPFILE) get a hidden name instead, which a
// user may see for a moment but which never carries the final name.
Result<NamedTemporary> open_named_temporary(const std::string& folder) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".velmo-%016llx.part", static_cast<unsigned long long>(random()));
        std::string path = join_folder(folder, name);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return NamedTemporary{fd, std::move(path)};
        if (errno != EEXIST) return os_error(errno);
    }
    return os_error(EEXIST);
}

bool proc_fd_links_work() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

Result<WholeFile> WholeFile::create(const std::string& folder) {
    if (proc_fd_links_work()) {
        int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd >= 0) return WholeFile(fd, std::nullopt);
        // Anything but "this file system cannot" is the folder's own failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return os_error(errno);
    }
    auto named = open_named_temporary(folder);
    if (!named) return named.error();
    return WholeFile(named.value().fd, std::move(named.value().path));
}

WholeFile::WholeFile(WholeFile&& other) noexcept
    : m_fd(other.m_fd), m_temporary_path(std::move(other.m_temporary_path)) {
    other.m_fd = -1;
    other.m_temporary_path.reset();
}

WholeFile::~WholeFile() { discard(); }

void WholeFile::discard() {
    if (m_temporary_path) ::unlink(m_temporary_path->c_str());
    m_temporary_path.reset();
    if (m_fd >= 0) ::close(m_fd);  // an unnamed file that was never placed goes with its descriptor
    m_fd = -1;
}

Result<void> WholeFile::write(std::span<const unsigned char> bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return os_error(errno);
        written += size_t(n);
    }
    return {};
}

Result<void> WholeFile::sync() {
    if (::fsync(m_fd) != 0) return os_error(errno);
    return {};
}

Result<WholeFile::Placed> WholeFile::place_as(const std::string& path) {
    int result;
    if (m_temporary_path) {
        result = ::link(m_temporary_path->c_str(), path.c_str());
        if (result != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
            // No hard links here (FAT, for one): a rename that refuses to replace does the same.
            result = ::renameat2(AT_FDCWD, m_temporary_path->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
            if (result == 0) m_temporary_path.reset();
        }
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (result != 0) {
        if (errno == EEXIST) return Placed::Taken;
        return os_error(errno);
    }
    // The final name holds the synced file now; the temporary name and the descriptor go. A failing
    // close cannot lose what fsync already wrote.
    discard();
    return Placed::Yes;
}

}  // namespace velmo
