// select_download_dir and read_clipboard_text on fakes, and the user's download folder.
#include <gtest/gtest.h>

#include "fakes/fake_app_shell.h"
#include "fakes/fake_services.h"
#include "fakes/test_support.h"
#include "lib/commands/dispatch.h"
#include "platform/pasteboard.h"
#include "platform/posix/xdg_download_dir.h"

namespace velmo {
namespace {

using fakes::ScopedEnv;
using fakes::TempDir;

// Tests select_download_dir and read_clipboard_text against a fake folder picker, a fake download
// folder and a scripted pasteboard, and tests the parser and reader that find the user's download
// folder in the XDG user-dirs file. FilesFixture provides a picker and a download folder that
// reports /home/u/Downloads. Its call helper dispatches a command and dereferences the reply, so
// it expects every command here to answer.
struct FilesFixture {
    fakes::FakeApp app{0};
    std::shared_ptr<fakes::FakeFolderPicker> picker = app.provide<FolderPicker>(std::make_shared<fakes::FakeFolderPicker>());
    std::shared_ptr<fakes::FakeDownloadFolder> downloads =
        app.provide<DownloadFolder>(std::make_shared<fakes::FakeDownloadFolder>("/home/u/Downloads"));

    Json call(const char* command, Json args = Json::object()) {
        auto captured = fakes::make_call(command, std::move(args));
        EXPECT_TRUE(dispatch_command(app.handle, captured.call));
        return *captured.reply_within();
    }
};

// The start folder is currentDir trimmed of ASCII whitespace and of ideographic and no-break
// spaces, with inner spaces kept. A missing, null, empty or all-blank value falls back to the
// download folder.
TEST(SelectDownloadDir, StartFolder) {
    const std::pair<Json, std::optional<std::string>> cases[] = {
        {Json::object(), "/home/u/Downloads"},
        {Json{{"currentDir", nullptr}}, "/home/u/Downloads"},
        {Json{{"currentDir", ""}}, "/home/u/Downloads"},
        {Json{{"currentDir", " \t\n\u3000\u00a0"}}, "/home/u/Downloads"},
        {Json{{"currentDir", " /data/out\u3000"}}, "/data/out"},
        {Json{{"currentDir", "/data/my folder "}}, "/data/my folder"},
    };
    for (const auto& [args, start] : cases) {
        FilesFixture fixture;
        fixture.call("select_download_dir", args);
        EXPECT_EQ(fixture.picker->starts, std::vector<std::optional<std::string>>{start}) << args.dump();
    }
}

// When the download folder is unknown or empty and currentDir is blank, the picker starts with no
// folder at all, not with an empty path.
TEST(SelectDownloadDir, NoStartFolderWhenTheDownloadFolderIsUnknown) {
    for (std::optional<std::string> unknown : {std::optional<std::string>(), std::optional<std::string>("")}) {
        FilesFixture fixture;
        fixture.downloads->folder = unknown;
        fixture.call("select_download_dir", {{"currentDir", "  "}});
        EXPECT_EQ(fixture.picker->starts, std::vector<std::optional<std::string>>{std::nullopt});
    }
}

// The picker's answer is returned unchanged, spaces included, and a cancelled pick replies with
// null.
TEST(SelectDownloadDir, ChosenPathOrNullOnCancel) {
    FilesFixture fixture;
    EXPECT_EQ(fixture.call("select_download_dir")["value"], nullptr);
    fixture.picker->answer = "/data/chosen folder";
    EXPECT_EQ(fixture.call("select_download_dir")["value"], "/data/chosen folder");
}

// A stub pasteboard: open can be made to fail, and the read returns whatever answer holds, whether
// a value or an error.
class ScriptedPasteboard final : public Pasteboard {
public:
    Result<void> open() override {
        if (open_fails) return make_error("no display");
        return {};
    }
    Result<std::optional<std::string>> clipboard_read_text() override { return answer; }
    bool open_fails = false;
    Result<std::optional<std::string>> answer = std::optional<std::string>();
};

// Text is returned untrimmed and empty text stays an empty string. No text, a read error or a
// failed open all reply ok with null, and so does a call when no Pasteboard is provided.
TEST(ReadClipboardText, TextAsStoredOtherwiseNull) {
    FilesFixture fixture;
    EXPECT_EQ(fixture.call("read_clipboard_text")["value"], nullptr);  // no pasteboard service
    auto pasteboard = fixture.app.provide<Pasteboard>(std::make_shared<ScriptedPasteboard>());
    const std::pair<Result<std::optional<std::string>>, Json> cases[] = {
        {std::optional<std::string>("  padded\ttext \n"), "  padded\ttext \n"},
        {std::optional<std::string>(""), ""},
        {std::optional<std::string>(), nullptr},  // an image or nothing
        {make_error("read failed"), nullptr},
    };
    for (const auto& [answer, expected] : cases) {
        pasteboard->answer = answer;
        Json reply = fixture.call("read_clipboard_text");
        EXPECT_EQ(reply["ok"], true);
        EXPECT_EQ(reply["value"], expected);
    }
    pasteboard->answer = std::optional<std::string>("text");
    pasteboard->open_fails = true;
    EXPECT_EQ(fixture.call("read_clipboard_text")["value"], nullptr);
}

// Only double-quoted values that are absolute or start with $HOME/ are accepted. Escaped quotes
// and backslashes are unescaped, a trailing slash is dropped, spaces around the key and the equals
// sign and a CRLF ending are allowed, and the last matching line wins. Unquoted, relative, $HOMEX
// and unterminated values, a longer key and empty text give nullopt.
TEST(UserDownloadDir, ParsesTheUserDirsFile) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", "/home/u/下载"},
        {"XDG_DOWNLOAD_DIR=\"/mnt/data/dl\"", "/mnt/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My\\\"Down\\\\loads/\"\n", "/home/u/My\"Down\\loads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/u"},
        {"  XDG_DOWNLOAD_DIR = \"$HOME/a b\"  \r\n", "/home/u/a b"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/u/b"},
        {"XDG_DOWNLOAD_DIR=\"relative/dir\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/a\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/open\n", std::nullopt},
        {"XDG_DOWNLOAD_DIRX=\"/x\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_user_download_dir(text, "/home/u"), expected) << text;
}

// The folder re-reads the config on each download_dir call, since writing the file after creation
// changes the result. With no file it falls back to Downloads inside HOME.
TEST(UserDownloadDir, ReadsTheConfigAndFallsBackToDownloadsInHome) {
    TempDir home;
    ScopedEnv home_env("HOME", home.path());
    ScopedEnv config_env("XDG_CONFIG_HOME", home / "config");
    auto folder = make_xdg_download_folder();
    EXPECT_EQ(folder->download_dir(), home / "Downloads");
    std::filesystem::create_directories(home / "config");
    fakes::write_file(home / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    EXPECT_EQ(folder->download_dir(), home / "Téléchargements");
    {
        // A relative XDG_CONFIG_HOME is ignored: ~/.config is read instead.
        ScopedEnv relative("XDG_CONFIG_HOME", "config");
        EXPECT_EQ(folder->download_dir(), home / "Downloads");
    }
}

}  // namespace
}  // namespace velmo
