// Unpacking an update package: only the program's one regular file comes out; anything that
// could land elsewhere or be something else refuses the package.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/updater/package.h"

namespace velmo {
namespace {

// Describes one archive member for pack(); the type defaults to a regular file, and a regular
// entry with a non-empty link is written as a hard link to that name instead of carrying data.
struct Entry {
    std::string name;
    std::string data;
    unsigned type = AE_IFREG;
    std::string link;  // symlink target or hard-link source
};

// A .tar.gz (or another filter) built in memory.
std::string pack(const std::vector<Entry>& entries, bool gzip = true) {
    archive* writer = archive_write_new();
    // The pax restricted tar format is used for every package, and gzip is added on top unless the
    // caller passes false.
    archive_write_set_format_pax_restricted(writer);
    if (gzip) archive_write_add_filter_gzip(writer);
    // The archive is written into a fixed 4 MiB buffer (1 << 22 = 4194304 bytes), and `used`
    // receives how many bytes were actually written.
    std::vector<char> buffer(1 << 22);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0755);
        if (item.type == AE_IFLNK) archive_entry_set_symlink(entry, item.link.c_str());
        if (item.type == AE_IFREG && !item.link.empty()) archive_entry_set_hardlink(entry, item.link.c_str());
        // Only plain regular files get their data size; symlinks, hard links and folders get size
        // 0, matching the check below that writes data only for those files.
        archive_entry_set_size(entry, item.type == AE_IFREG && item.link.empty() ? item.data.size() : 0);
        archive_write_header(writer, entry);
        if (item.type == AE_IFREG && item.link.empty()) archive_write_data(writer, item.data.data(), item.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// 1 << 20 = 1048576 bytes is the largest program size accepted; the over-limit case below uses one
// byte more.
constexpr size_t limit = 1 << 20;

TEST(UpdatePackage, YieldsTheProgramWithOrWithoutTheFolderEntry) {
    // The program is a 4-byte header, 5000 zero bytes and a 5-byte tail, 5009 bytes in all, so the
    // zeros and the exact length must survive unpacking.
    const std::string program = std::string("\x7f" "ELF", 4) + std::string(5000, '\0') + "velmo";
    // There are two layouts: the bare name, and a "./" folder entry followed by the file under
    // "./". Both must give back the same bytes.
    for (const auto& entries : std::vector<std::vector<Entry>>{
             {{"velmo-desktop", program}},
             {{"./", "", AE_IFDIR}, {"./velmo-desktop", program}},
         }) {
        auto unpacked = unpack_program(pack(entries), "velmo-desktop", limit);
        ASSERT_TRUE(unpacked) << unpacked.error().text;
        EXPECT_EQ(unpacked.value(), program);
    }
}

TEST(UpdatePackage, RefusesAnythingButTheOneRegularFile) {
    const std::pair<const char*, std::vector<Entry>> cases[] = {
        {"empty", {}},
        {"another name", {{"velmo", "x"}}},
        {"a path with a folder", {{"bin/velmo-desktop", "x"}}},
        {"a path leaving the folder", {{"../velmo-desktop", "x"}}},
        {"an absolute path", {{"/usr/bin/velmo-desktop", "x"}}},
        {"a symbolic link", {{"velmo-desktop", "", AE_IFLNK, "/bin/sh"}}},
        {"a hard link", {{"other", "x"}, {"velmo-desktop", "", AE_IFREG, "other"}}},
        {"a folder of that name", {{"velmo-desktop", "", AE_IFDIR}}},
        {"a second file beside it", {{"velmo-desktop", "x"}, {"README", "y"}}},
        {"the file twice", {{"velmo-desktop", "x"}, {"./velmo-desktop", "y"}}},
        {"a file over the limit", {{"velmo-desktop", std::string(limit + 1, 'a')}}},
    };
    // Each case is packed with gzip and must be refused; `what` names the case that was wrongly
    // accepted.
    for (const auto& [what, entries] : cases)
        EXPECT_FALSE(unpack_program(pack(entries), "velmo-desktop", limit)) << what;
}

TEST(UpdatePackage, RefusesBytesThatAreNoArchive) {
    // The 100000 repeated bytes compress well, and cutting the result in half gives a gzip stream
    // that ends early.
    std::string package = pack({{"velmo-desktop", std::string(100000, 'v')}});
    // An empty string, plain text and a truncated package must all be refused; the size printed
    // tells which one failed.
    for (const std::string& bytes : {std::string(), std::string("not an archive at all"), package.substr(0, package.size() / 2)})
        EXPECT_FALSE(unpack_program(bytes, "velmo-desktop", limit)) << bytes.size();
}

}  // namespace
}  // namespace velmo
