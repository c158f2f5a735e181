#pragma once
// A file that appears whole or not at all: its bytes are written and synced under no name (or a
// hidden temporary name) in the target folder, then linked into place under a name that must be
// free. Whatever was written is removed when the file is dropped before it was placed.
#include <optional>
#include <span>
#include <string>

#include "platform/result.h"

namespace velmo {

class WholeFile {
public:
    // An empty file in `folder`, not yet visible under any name of the caller's.
    static Result<WholeFile> create(const std::string& folder);

    WholeFile(WholeFile&& other) noexcept;
    WholeFile& operator=(WholeFile&&) = delete;
    WholeFile(const WholeFile&) = delete;
    ~WholeFile();

    // Appends all of `bytes`.
    Result<void> write(std::span<const unsigned char> bytes);
    // Flushes the contents to the disk; done before the file is placed.
    Result<void> sync();

    enum class Placed { Yes, Taken };
    // Gives the file the name `path` (in the same folder) without ever replacing what is there:
    // Taken when something, a dangling symbolic link included, already has that name.
    Result<Placed> place_as(const std::string& path);

private:
    WholeFile(int fd, std::optional<std::string> temporary_path) : m_fd(fd), m_temporary_path(std::move(temporary_path)) {}
    void discard();

    int m_fd = -1;
    std::optional<std::string> m_temporary_path;  // none: an unnamed file (O_TMPFILE)
};

}  // namespace velmo
