/*
 * Extracts a single program file from a gzip-compressed tar held in memory, using libarchive.
 * Every entry must be that one expected regular file; a leading "./" and a root directory entry
 * are tolerated. Any other entry, a second copy, a hard link or a size above max_size rejects the
 * whole package. ArchiveDeleter frees the reader on every return path.
 */
#include "platform/updater/package.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace velmo {

namespace {

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

Error archive_error(archive* reader) {
    const char* text = archive_error_string(reader);
    return make_error("the update package cannot be unpacked: " + std::string(text ? text : "damaged archive"));
}

}  // namespace

Result<std::string> unpack_program(std::string_view package, std::string_view entry_name, size_t max_size) {
    std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
    if (!reader) return make_error("the update package cannot be unpacked: out of memory");
    // Only the gzip filter and the tar format are enabled, so other kinds of archive fail when
    // opened or at the first header.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
        return archive_error(reader.get());

    std::string program;
    bool found = false;
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) return archive_error(reader.get());
        const char* raw_name = archive_entry_pathname(entry);
        std::string_view name = raw_name ? raw_name : "";
        // The archive's root directory entry is the one entry that is skipped rather than refused.
        if (archive_entry_filetype(entry) == AE_IFDIR && (name == "." || name == "./")) continue;
        if (name.starts_with("./")) name.remove_prefix(2);
        // Anything whose name differs, that is not a regular file, or that is recorded as a hard
        // link rejects the package.
        if (name != entry_name || archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
            return make_error("the update package holds an unexpected entry: " + std::string(raw_name ? raw_name : ""));
        if (found) return make_error("the update package holds " + std::string(entry_name) + " twice");
        // The declared size lets an oversized program fail before any data is read; the check
        // while reading still applies when no size is declared.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(max_size))
            return make_error("the program in the update package is too large");
        found = true;
        char buffer[64 * 1024];
        for (;;) {
            la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (n < 0) return archive_error(reader.get());
            if (n == 0) break;
            // With max_size 1000, 990 bytes already read and a 20-byte chunk, 1010 > 1000 fails
            // before the append, so program never exceeds max_size.
            if (program.size() + static_cast<size_t>(n) > max_size)
                return make_error("the program in the update package is too large");
            program.append(buffer, static_cast<size_t>(n));
        }
    }
    // Also covers an archive with no entries at all.
    if (!found) return make_error("the update package holds no " + std::string(entry_name));
    return program;
}

}  // namespace velmo
