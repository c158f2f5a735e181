#include "lib/commands/file_naming.h"

namespace velmo {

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
        return std::string(last);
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

std::string numbered_name(const NameParts& parts, unsigned long long n) {
    std::string name = parts.stem + " (" + std::to_string(n) + ")";
    if (parts.extension) name += "." + *parts.extension;
    return name;
}

std::string join_folder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace velmo
