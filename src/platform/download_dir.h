#pragma once
// Where the user keeps downloaded files.
#include <optional>
#include <string>

namespace velmo {

class DownloadFolder {
public:
    virtual ~DownloadFolder() = default;
    // The user's download folder, or nothing when it cannot be determined. Safe from any thread.
    virtual std::optional<std::string> download_dir() = 0;
};

}  // namespace velmo
