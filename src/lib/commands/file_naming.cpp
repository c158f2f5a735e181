#include "lib/commands/file_naming.h"

namespace velmo {

namespace {

// The bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) become
// "-": they make a name display as another.
std::string without_bidi_controls(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = [&](size_t at) { return at < name.size() ? static_cast<unsigned char>(name[at]) : 0; };
        const unsigned char b0 = byte(i), b1 = byte(i + 1), b2 = byte(i + 2);
        const bool arabic_mark = b0 == 0xD8 && b1 == 0x9C;
        const bool general = b0 == 0xE2 && ((b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
                                            (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9));
        if (arabic_mark || general) {
            out += '-';
            i += arabic_mark ? 1 : 2;
        } else {
            out += char(b0);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> saved_name_component(std::string_view file_name) {
    for (;;) {
        while (!file_name.empty() && file_name.back() == '/') file_name.remove_suffix(1);
        size_t slash = file_name.rfind('/');
        std::string_view last = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
        if (last == ".") {
            file_name.remove_suffix(1);
            if (file_name.empty()) return std::nullopt;
            continue;
        }
        if (last.empty() || last == "..") return std::nullopt;
        return without_bidi_controls(last);
    }
}

NameParts split_saved_name(const std::optional<std::string>& name) {
    if (!name) return {std::string(default_saved_stem), std::nullopt};
    size_t dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return {*name, std::nullopt};
    std::string extension = name->substr(dot + 1);
    if (extension.empty()) return {name->substr(0, dot), std::nullopt};
    return {name->substr(0, dot), std::move(extension)};
}

std::string_view utf8_prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Back up over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string numbered_name(const NameParts& parts, unsigned long long n, size_t limit) {
    const std::string number = " (" + std::to_string(n) + ")";
    const std::string extension = parts.extension ? "." + *parts.extension : "";
    // The extension is kept while one character of the stem fits before it: an empty stem would
    // make a hidden ".extension" file.
    if (number.size() + extension.size() < limit) {
        std::string_view stem = utf8_prefix(parts.stem, limit - number.size() - extension.size());
        if (!stem.empty()) return std::string(stem) + number + extension;
    }
    // Otherwise the extension is cut with the stem, and the number, which makes the candidates
    // differ, stays whole.
    const size_t room = limit > number.size() ? limit - number.size() : 0;
    return std::string(utf8_prefix(parts.stem + extension, room)) + number;
}

std::string fitted_name(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    const NameParts parts = split_saved_name(name);
    const std::string extension = parts.extension ? "." + *parts.extension : "";
    if (extension.size() < limit) {
        std::string_view stem = utf8_prefix(parts.stem, limit - extension.size());
        if (!stem.empty()) return std::string(stem) + extension;
    }
    return std::string(utf8_prefix(name, limit));
}

std::string join_folder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace velmo
