// save_downloaded_file: the naming rules as a table, then real saves into a temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fakes/fake_app_shell.h"
#include "fakes/fake_services.h"
#include "fakes/test_support.h"
#include "lib/commands/dispatch.h"
#include "lib/commands/file_naming.h"
#include "lib/commands/save_downloaded_file.h"

namespace velmo {
namespace {

using fakes::TempDir;
using Bytes = std::vector<unsigned char>;

// One row of the naming table: the input, the component saved_name_component returns, and
// numbered_name's form for number 1.
struct NamingCase {
    const char* file_name;
    std::optional<std::string> name;  // the component joined to the folder
    const char* first_numbered;       // the name tried after it
};

class SavedNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(SavedNaming, ComponentAndNumberedName) {
    const NamingCase& c = GetParam();
    // A name that is empty or only dots and separators gives nullopt; split_saved_name then yields
    // the stem "Velmo" with no extension.
    auto name = saved_name_component(c.file_name);
    EXPECT_EQ(name, c.name) << c.file_name;
    EXPECT_EQ(numbered_name(split_saved_name(name), 1), c.first_numbered) << c.file_name;
}

// The last dot starts the extension ("archive.tar (1).gz"), a leading dot does not (".env (1)"),
// and a bare trailing dot is dropped when numbered. Bidirectional controls each become "-", only
// the last "/" component is kept and a backslash is ordinary. "..env" splits into stem "." and
// extension "env".
INSTANTIATE_TEST_SUITE_P(
    Table, SavedNaming,
    ::testing::Values(NamingCase{"report.docx", "report.docx", "report (1).docx"},
                      NamingCase{"archive.tar.gz", "archive.tar.gz", "archive.tar (1).gz"},
                      NamingCase{".env", ".env", ".env (1)"}, NamingCase{"notes.", "notes.", "notes (1)"},
                      NamingCase{"README", "README", "README (1)"}, NamingCase{"a.b.c", "a.b.c", "a.b (1).c"},
                      NamingCase{"report\u202Excod.docx", "report-xcod.docx", "report-xcod (1).docx"},
                      NamingCase{"a\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069b\u2065\u202F.md",
                                 "a-----------b\u2065\u202F.md", "a-----------b\u2065\u202F (1).md"},
                      NamingCase{"..env", "..env", ". (1).env"},
                      NamingCase{"sub/dir/report.docx", "report.docx", "report (1).docx"},
                      NamingCase{"../../report.docx", "report.docx", "report (1).docx"},
                      NamingCase{"/etc/passwd", "passwd", "passwd (1)"},
                      NamingCase{"report.docx/", "report.docx", "report (1).docx"},
                      NamingCase{"sub/./", "sub", "sub (1)"}, NamingCase{"a\\..\\b", "a\\..\\b", "a\\. (1).\\b"},
                      NamingCase{"", std::nullopt, "Velmo (1)"}, NamingCase{".", std::nullopt, "Velmo (1)"},
                      NamingCase{"..", std::nullopt, "Velmo (1)"}, NamingCase{"/", std::nullopt, "Velmo (1)"},
                      NamingCase{"a/..", std::nullopt, "Velmo (1)"}, NamingCase{"../", std::nullopt, "Velmo (1)"},
                      NamingCase{"./.", std::nullopt, "Velmo (1)"}));

// limit is in bytes; both expected names have at most that many bytes.
struct FittingCase {
    std::string name;
    size_t limit;
    std::string fitted;          // the name itself, cut to the limit
    std::string first_numbered;  // its numbered form, cut to the limit
};

class SavedNameFitting : public ::testing::TestWithParam<FittingCase> {};

TEST_P(SavedNameFitting, CutsTheStemAtACharacterBoundary) {
    const FittingCase& c = GetParam();
    EXPECT_EQ(fitted_name(c.name, c.limit), c.fitted);
    EXPECT_EQ(numbered_name(split_saved_name(c.name), 1, c.limit), c.first_numbered);
}

// "é" is two bytes, "中" three.
INSTANTIATE_TEST_SUITE_P(
    Table, SavedNameFitting,
    ::testing::Values(FittingCase{"report.docx", 11, "report.docx", "re (1).docx"},
                      FittingCase{"report.docx", 10, "repor.docx", "r (1).docx"},
                      FittingCase{"ééé.txt", 11, "ééé.txt", "é (1).txt"},  // never half a character
                      FittingCase{"ééé.txt", 9, "éé.txt", "éé (1)"},
                      FittingCase{"中中中中", 10, "中中中", "中中 (1)"},
                      FittingCase{"notes.", 5, "notes", "n (1)"},
                      FittingCase{"a.tar.gz", 11, "a.tar.gz", "a.ta (1).gz"},
                      // An extension that leaves no room is cut as part of the stem.
                      FittingCase{"a.abcdefgh", 9, "a.abcdefg", "a.abc (1)"},
                      FittingCase{"short.txt", 255, "short.txt", "short (1).txt"}));

// The number is written in plain decimal at any size, here beyond 32 bits.
TEST(SavedNaming, NumbersHaveNoLeadingZerosAndNoBound) {
    NameParts parts{"report", "docx"};
    EXPECT_EQ(numbered_name(parts, 10), "report (10).docx");
    EXPECT_EQ(numbered_name(parts, 123456789012ULL), "report (123456789012).docx");
}

// Saves through the dispatcher, as the front end does.
struct SaveFixture {
    // Members build in order, so temp exists before downloads is given its Downloads folder.
    fakes::FakeApp app{0};
    TempDir temp;
    // provide registers the fake as the DownloadFolder and returns it, so tests can clear its
    // folder later.
    std::shared_ptr<fakes::FakeDownloadFolder> downloads =
        app.provide<DownloadFolder>(std::make_shared<fakes::FakeDownloadFolder>(temp / "Downloads"));

    // `download_dir` absent: no key at all.
    Json save(const std::string& file_name, const Bytes& bytes, std::optional<Json> download_dir = std::nullopt) {
        Json args{{"fileName", file_name}, {"bytes", bytes}};
        // An absent download_dir leaves the key out, which differs from passing a JSON null.
        if (download_dir) args["downloadDir"] = *download_dir;
        auto captured = fakes::make_call("save_downloaded_file", args);
        EXPECT_TRUE(dispatch_command(app.handle, captured.call));
        return *captured.reply_within();
    }
    // The saved name, checking the reply's path and the bytes on disk.
    std::string saved_name(const std::string& file_name, const Bytes& bytes = {'x'},
                           std::optional<Json> download_dir = std::nullopt,
                           const std::string& folder = "") {
        Json reply = save(file_name, bytes, download_dir);
        EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
        if (!reply["ok"].get<bool>()) return "";
        std::string name = reply["value"]["fileName"];
        std::string expected_folder = folder.empty() ? temp / "Downloads" : folder;
        // The reply's path must be the folder, a single "/", and the returned name; the file must
        // hold exactly the sent bytes.
        EXPECT_EQ(reply["value"]["path"], expected_folder + "/" + name);
        EXPECT_EQ(fakes::read_file(reply["value"]["path"]), std::string(bytes.begin(), bytes.end()));
        return name;
    }
};

TEST(SaveDownloadedFile, RepeatedSavesTakeTheNextFreeNumber) {
    // An empty name or ".." has no plain form, so even the first save is numbered, "Velmo (1)".
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"report.docx", {"report.docx", "report (1).docx", "report (2).docx"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
        {".env", {".env", ".env (1)"}},
        {"notes.", {"notes.", "notes (1)"}},
        {"README", {"README", "README (1)"}},
        {"", {"Velmo (1)", "Velmo (2)"}},
        {"..", {"Velmo (1)", "Velmo (2)"}},
    };
    for (const auto& [file_name, expected] : cases) {
        SaveFixture fixture;
        for (size_t i = 0; i < expected.size(); ++i) {
            // Each save writes a different byte, so saved_name's content check shows every save
            // made a new file.
            Bytes bytes{static_cast<unsigned char>('a' + i)};
            EXPECT_EQ(fixture.saved_name(file_name, bytes), expected[i]) << file_name << " save " << i;
        }
    }
}

TEST(SaveDownloadedFile, TakesTheFirstGapAndNeverOverwrites) {
    SaveFixture fixture;
    std::filesystem::create_directories(fixture.temp / "Downloads");
    for (const char* name : {"report.docx", "report (1).docx", "report (3).docx"})
        fakes::write_file(fixture.temp / ("Downloads/" + std::string(name)), name);
    // Numbers 1 and 3 are taken, so the search stops at the first free number, 2, and the three
    // existing files keep their contents.
    EXPECT_EQ(fixture.saved_name("report.docx"), "report (2).docx");
    for (const char* name : {"report.docx", "report (1).docx", "report (3).docx"})
        EXPECT_EQ(fakes::read_file(fixture.temp / ("Downloads/" + std::string(name))), name);
}

TEST(SaveDownloadedFile, NamesWithSeparatorsStayInsideTheFolder) {
    SaveFixture fixture;
    EXPECT_EQ(fixture.saved_name("sub/dir/report.docx"), "report.docx");
    // Directories are stripped, so the second and third saves collide with "report.docx" and get
    // numbers 1 and 2.
    EXPECT_EQ(fixture.saved_name("../../report.docx"), "report (1).docx");
    EXPECT_EQ(fixture.saved_name("/tmp/report.docx"), "report (2).docx");
    EXPECT_FALSE(std::filesystem::exists(fixture.temp / "Downloads/sub"));
    EXPECT_FALSE(std::filesystem::exists(fixture.temp / "report.docx"));
    auto entries = std::distance(std::filesystem::directory_iterator(fixture.temp.path()), {});
    // Nothing was created outside Downloads, neither "sub" nor "report.docx" in the parent.
    EXPECT_EQ(entries, 1);  // only Downloads
}

TEST(SaveDownloadedFile, EmptyBytesWriteAnEmptyFile) {
    SaveFixture fixture;
    EXPECT_EQ(fixture.saved_name("empty.txt", {}), "empty.txt");
    EXPECT_EQ(std::filesystem::file_size(fixture.temp / "Downloads/empty.txt"), 0u);
}

TEST(SaveDownloadedFile, AllByteValuesArriveUnchanged) {
    SaveFixture fixture;
    Bytes bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<unsigned char>(i));
    EXPECT_EQ(fixture.saved_name("all.bin", bytes), "all.bin");
}

TEST(SaveDownloadedFile, DanglingLinkCountsAsFreeButIsNeverWrittenThrough) {
    SaveFixture fixture;
    std::filesystem::create_directories(fixture.temp / "Downloads");
    const std::string link = fixture.temp / "Downloads/report.docx";
    const std::string outside = fixture.temp / "outside.docx";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    // path_is_free counts the dangling link as free, yet the save below does not take
    // "report.docx": it moves on to "report (1).docx".
    EXPECT_TRUE(path_is_free(link));
    // The link stays as it is and nothing appears where it points.
    EXPECT_EQ(fixture.saved_name("report.docx"), "report (1).docx");
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Saves in this test accumulate: two "a.txt" saves land in Downloads and two in out, hence the (1)
// forms.
TEST(SaveDownloadedFile, FolderChoice) {
    SaveFixture fixture;
    const std::string out = fixture.temp / "deep/er/out";
    // Blank and null fall back to the download folder, which is created.
    EXPECT_EQ(fixture.saved_name("a.txt", {'1'}, Json(" \t\u3000")), "a.txt");
    EXPECT_EQ(fixture.saved_name("a.txt", {'2'}, Json(nullptr)), "a (1).txt");
    // A given folder is trimmed (Unicode blanks too) and created with its parents.
    EXPECT_EQ(fixture.saved_name("a.txt", {'3'}, Json(" " + out + "\u3000\n"), out), "a.txt");
    EXPECT_TRUE(std::filesystem::is_directory(out));
    // A trailing separator is not doubled in the path.
    EXPECT_EQ(fixture.saved_name("a.txt", {'4'}, Json(out + "/"), out), "a (1).txt");
}

TEST(SaveDownloadedFile, UnknownDownloadFolder) {
    SaveFixture fixture;
    // With the fake's folder cleared, a blank download_dir and an absent one both fail with
    // "unknown path".
    fixture.downloads->folder.reset();
    Json reply = fixture.save("a.txt", {'x'}, Json("  "));
    EXPECT_EQ(reply["error"], "unknown path");
    EXPECT_EQ(fixture.save("a.txt", {'x'})["error"], "unknown path");
}

TEST(SaveDownloadedFile, FailuresAreTheOperatingSystemsText) {
    SaveFixture fixture;
    // A file where the folder should be.
    fakes::write_file(fixture.temp / "file", "x");
    EXPECT_EQ(fixture.save("a.txt", {'x'}, Json(fixture.temp / "file"))["error"], "Not a directory");
    // A path through a regular file fails with ENOTDIR whether the file is the folder itself or
    // one of its parents.
    EXPECT_EQ(fixture.save("a.txt", {'x'}, Json(fixture.temp / "file/sub"))["error"], "Not a directory");
    if (::geteuid() != 0) {  // root writes anywhere
        const std::string locked = fixture.temp / "locked";
        std::filesystem::create_directories(locked);
        ::chmod(locked.c_str(), 0500);
        // A 0500 folder can be read but not written, so creating the file gives EACCES.
        EXPECT_EQ(fixture.save("a.txt", {'x'}, Json(locked))["error"], "Permission denied");
    }
}

// Every file name of `folder`.
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveDownloadedFile, AFailedWriteLeavesNothingAndTakesNoName) {
    TempDir temp;
    fakes::FakeDownloadFolder downloads(temp / "Downloads");
    // 100 KiB is far past the child's 4 KiB limit, so the write fails part way.
    const Bytes big(100 * 1024, 'b');
    // In a child limited to files of 4 KiB: the write fails half-way.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered; the hard limit stays as it was.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto saved = save_downloaded_file("big.bin", big, std::nullopt, &downloads);
        // The outcome goes back through the pipe, since the child's save cannot be seen from the
        // parent otherwise.
        const std::string report = saved ? "saved " + saved.value().file_name : saved.error().text;
        (void)!::write(pipe_fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // Zero-filled and read one byte short, so the text stays terminated.
    char report[256] = {};
    (void)!::read(pipe_fds[0], report, sizeof report - 1);
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_STREQ(report, "File too large");
    // The failed save left no partial file and no file under any other name in Downloads.
    EXPECT_EQ(folder_names(temp / "Downloads"), std::vector<std::string>{});
    // Without the limit the same save takes the name itself.
    auto saved = save_downloaded_file("big.bin", big, std::nullopt, &downloads);
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(saved.value().file_name, "big.bin");
    EXPECT_EQ(fakes::read_file(saved.value().path).size(), big.size());
    EXPECT_EQ(folder_names(temp / "Downloads"), std::vector<std::string>{"big.bin"});
}

TEST(SaveDownloadedFile, LongNamesAreCutToFitTheFolder) {
    SaveFixture fixture;
    std::filesystem::create_directories(fixture.temp / "Downloads");
    // The folder's own name limit in bytes; the expected names are derived from it, not from a
    // fixed number.
    const size_t limit = size_t(::pathconf((fixture.temp / "Downloads").c_str(), _PC_NAME_MAX));
    ASSERT_GT(limit, 20u);
    // "é" is two bytes: cut stems keep whole characters, so an odd room loses one more byte.
    auto accents = [](size_t bytes) {
        std::string text;
        while (text.size() + 2 <= bytes) text += "é";
        return text;
    };
    const std::string exact(limit - 1, 'n');  // fits, but its numbered form does not
    // The same name is saved twice per case: the first save takes the cut name, the second
    // collides and takes the cut numbered form. With ".docx" the stem room is limit-5, and limit-9
    // once " (1)" is added; limit-1 "n"s fit as is, but numbered need limit-4 "n"s so " (1)" fits.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {accents(300) + ".docx", {accents(limit - 5) + ".docx", accents(limit - 9) + " (1).docx"}},
        {exact, {exact, std::string(limit - 4, 'n') + " (1)"}},
    };
    for (const auto& [file_name, expected] : cases)
        for (const std::string& name : expected) EXPECT_EQ(fixture.saved_name(file_name), name);
}

}  // namespace
}  // namespace velmo
