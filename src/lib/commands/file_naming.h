#pragma once
// The naming rules of saved downloads: which name a file gets in the download folder, and the
// numbered names tried when it is taken. Pure functions, no file system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

inline constexpr std::string_view default_saved_stem = "Velmo";

// The last component of `file_name` once trailing "/" and "." components are dropped; nothing
// when there is none (empty, "/", "..", "a/.."). Only this component is ever joined to a folder.
// Bidirectional controls in it are replaced by "-", so the name shows as what it is.
std::optional<std::string> saved_name_component(std::string_view file_name);

struct NameParts {
    std::string stem;
    std::optional<std::string> extension;  // without the dot; never empty
    bool operator==(const NameParts&) const = default;
};

// Split at the last "."; a name whose only dot leads (".env") or that ends in "." has no
// extension. No name: the stem "Velmo".
NameParts split_saved_name(const std::optional<std::string>& name);

// "stem (n).extension", or "stem (n)" without an extension, in at most `limit` bytes: a longer
// stem is cut at a UTF-8 character boundary. An extension that leaves no room for the stem is cut
// with it, as part of the stem; the number always stays whole.
std::string numbered_name(const NameParts& parts, unsigned long long n, size_t limit = SIZE_MAX);

// `name` in at most `limit` bytes: unchanged when it fits, else its stem cut as above.
std::string fitted_name(const std::string& name, size_t limit);

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, size_t limit);

// `folder` + "/" + `name`, without doubling a separator that ends the folder.
std::string join_folder(std::string_view folder, std::string_view name);

}  // namespace velmo
