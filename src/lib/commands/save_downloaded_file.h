#pragma once
// `save_downloaded_file`: writes a downloaded document into the download folder under a name that
// is free, never overwriting anything.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/download_dir.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmo {

struct SavedFile {
    std::string file_name;  // the final name
    std::string path;       // the written file's full path
    bool operator==(const SavedFile&) const = default;
};

// {"fileName", "path"}
Json to_json(const SavedFile& saved);

// A name is free when nothing can be found under it (a failure to read its metadata, following
// symbolic links, counts as free).
bool path_is_free(const std::string& path);

// The folder is `download_dir` trimmed, or, when that is not given or blank, the user's download
// folder from `folders` (null: none); with neither, "unknown path". Failures otherwise are the
// operating system's text.
Result<SavedFile> save_downloaded_file(std::string_view file_name, std::span<const unsigned char> bytes,
                                       const std::optional<std::string>& download_dir, DownloadFolder* folders);

}  // namespace velmo
