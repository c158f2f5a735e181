/*
 * Finds the user's download folder. XdgDownloadFolder::download_dir resolves the home folder from
 * HOME or the password database and reads user-dirs.dirs under config_home() at each call. It
 * hands that text to parse_user_download_dir and falls back to home/Downloads. The parser walks
 * the text line by line and keeps only XDG_DOWNLOAD_DIR assignments whose double-quoted value is
 * absolute or starts with $HOME.
 */
#include "platform/posix/xdg_download_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/posix/paths.h"

namespace velmo {

namespace {

std::optional<std::string> known_home() {
    // An empty HOME counts as unset, so the password-database entry for the real user id is tried
    // next.
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::string(entry->pw_dir);
    return std::nullopt;
}

// Trims spaces and tabs at both ends, but a carriage return only at the end, so CRLF files parse
// like LF files.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The quoted value of one line, with the shell escapes removed; nothing when the line is malformed.
std::optional<std::string> quoted_value(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        // Only blanks may follow the closing quote: "$HOME/Dl"   is accepted, while "a" b makes
        // the whole line invalid.
        if (c == '"') return trim_blanks(value.substr(i + 1)).empty() ? std::optional(out) : std::nullopt;
        // A backslash makes the next character literal, including a quote, which then does not end
        // the value.
        if (c == '\\' && i + 1 < value.size()) c = value[++i];
        out += c;
    }
    return std::nullopt;  // no closing quote
}

class XdgDownloadFolder final : public DownloadFolder {
public:
    std::optional<std::string> download_dir() override {
        auto home = known_home();
        if (!home) return std::nullopt;
        std::ifstream file(config_home() + "/user-dirs.dirs");
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            // A file that exists but has no usable line also falls back to home/Downloads.
            if (auto configured = parse_user_download_dir(text.str(), *home)) return configured;
        }
        return *home + "/Downloads";
    }
};

}  // namespace

std::optional<std::string> parse_user_download_dir(std::string_view file_text, std::string_view home) {
    std::optional<std::string> found;
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
    while (!file_text.empty()) {
        size_t end = file_text.find('\n');
        std::string_view line = trim_blanks(file_text.substr(0, end));
        // A last line without a newline is still read; the loop ends once the text is used up.
        file_text = end == std::string_view::npos ? std::string_view() : file_text.substr(end + 1);
        // A longer key such as XDG_DOWNLOAD_DIRS passes this prefix check but fails the '=' check
        // below.
        if (!line.starts_with(key)) continue;
        line = trim_blanks(line.substr(key.size()));
        if (!line.starts_with('=')) continue;
        auto value = quoted_value(trim_blanks(line.substr(1)));
        if (!value) continue;
        // The last valid assignment wins, as when the file is sourced by a shell.
        if (value->starts_with("$HOME")) {
            // With home /home/u: "$HOME/Dl/" gives /home/u/Dl, "$HOME" or "$HOME//" gives /home/u,
            // and "$HOMEX" is skipped.
            std::string_view rest = std::string_view(*value).substr(5);
            if (!rest.empty() && rest.front() != '/') continue;
            while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
            found = rest == "/" || rest.empty() ? std::string(home) : std::string(home) + std::string(rest);
        } else if (value->starts_with('/')) {
            found = *value;
        }
    }
    return found;
}

std::shared_ptr<DownloadFolder> make_xdg_download_folder() { return std::make_shared<XdgDownloadFolder>(); }

}  // namespace velmo
