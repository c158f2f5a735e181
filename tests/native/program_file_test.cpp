// Replacing the installed program: the new file takes the old one's place whole, with its
// permissions; a folder the program cannot write to, or a file-size limit, fails clearly and
// changes nothing; what an install cut short left behind goes at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fakes/test_support.h"
#include "platform/posix/process_entry.h"
#include "platform/updater/program_file.h"

namespace velmo {
namespace {

using fakes::read_file;
using fakes::TempDir;
using fakes::write_file;

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(ReplaceProgram, PutsTheNewProgramInPlaceWithTheOldPermissions) {
    TempDir dir;
    const std::string program = dir / "velmo-desktop";
    write_file(program, "old program");
    ::chmod(program.c_str(), 0750);
    struct stat before;
    ::stat(program.c_str(), &before);

    const std::string update = std::string("new program\0with bytes", 22);
    auto replaced = replace_program(program, update);
    ASSERT_TRUE(replaced) << replaced.error().text;
    EXPECT_EQ(read_file(program), update);
    EXPECT_EQ(mode_of(program), 0750u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"velmo-desktop"});
    struct stat after;
    ::stat(program.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << "a rename puts a new file in place; the old one is never rewritten";
}

TEST(ReplaceProgram, AMissingProgramFails) {
    TempDir dir;
    EXPECT_FALSE(replace_program(dir / "velmo-desktop", "new"));
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// Runs `body` as a user without rights to the folder (root ignores permission bits, so a test
// run as root drops to "nobody" in a child process). The child's exit status carries the result.
template <class Fn>
int as_other_user(Fn body) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(ReplaceProgram, AnUnwritableFolderFailsClearlyAndChangesNothing) {
    TempDir dir;
    const std::string folder = dir / "bin";
    std::filesystem::create_directory(folder);
    const std::string program = folder + "/velmo-desktop";
    write_file(program, "old program");
    ::chmod(program.c_str(), 0755);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), ::geteuid() == 0 ? 0755 : 0555);  // root's folder is not nobody's

    int outcome = as_other_user([&] {
        auto replaced = replace_program(program, "new program");
        if (replaced) return 1;
        const std::string expected = "cannot write the update into " + folder + ": Permission denied";
        return replaced.error().text == expected ? 0 : 2;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(outcome, 0) << "1: replaced, 2: another error text, 90: cannot drop privileges";
    EXPECT_EQ(read_file(program), "old program");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"velmo-desktop"});
}

TEST(ReplaceProgram, AFileSizeLimitIsReportedAsTheErrorItIs) {
    TempDir dir;
    const std::string program = dir / "velmo-desktop";
    write_file(program, "old program");
    // In a child, which the signal of a write past the limit would otherwise end.
    pid_t child = ::fork();
    if (child == 0) {
        prepare_process();
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
        auto replaced = replace_program(program, std::string(64 * 1024, 'x'));
        if (replaced) ::_exit(1);
        ::_exit(replaced.error().text == "cannot write the update into " + dir.path() + ": " + std::strerror(EFBIG) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another error text, 90: no limit set";
    EXPECT_EQ(read_file(program), "old program");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"velmo-desktop"});
}

TEST(RemoveStaleUpdates, RemovesOnlyWhatAnUnfinishedInstallLeftBesideTheProgram) {
    TempDir dir;
    const std::string program = dir / "velmo-desktop";
    for (const char* name : {"velmo-desktop", "velmo-desktop.update-Ab12Cd", "velmo-desktop.update-zzzzzz",
                             "velmo-desktop.update-notes.txt", "velmo-desktop.update-", "other.update-Ab12Cd",
                             "velmo-desktop.update-Ab12C"})
        write_file(dir / name, "x");
    std::filesystem::create_directory(dir / "velmo-desktop.update-folder");
    std::filesystem::create_symlink(program, dir / "velmo-desktop.update-link00");
    remove_stale_updates(program);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"other.update-Ab12Cd", "velmo-desktop", "velmo-desktop.update-",
                                        "velmo-desktop.update-Ab12C", "velmo-desktop.update-folder",
                                        "velmo-desktop.update-link00", "velmo-desktop.update-notes.txt"}));
}

}  // namespace
}  // namespace velmo
