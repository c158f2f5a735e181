#pragma once
// The system's folder picker.
#include <optional>
#include <string>

namespace velmo {

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Shows an application-modal picker for one folder (new folders may be created in it), starting
    // in `start_dir` when given. The chosen folder's full path, or nothing when the user cancels.
    // Safe from any thread: the picker runs on the main thread and the caller waits for it.
    virtual std::optional<std::string> pick_folder(const std::optional<std::string>& start_dir) = 0;
};

}  // namespace velmo
