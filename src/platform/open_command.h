#pragma once
// Hands files and addresses to the desktop: the default application, the file manager.
#include <string>

#include "platform/result.h"

namespace velmo {

class SystemOpener {
public:
    virtual ~SystemOpener() = default;
    // Opens a path or URL with the user's default application and waits for the open command to
    // end. The value tells whether it succeeded; the error is the operating system's text when the
    // command could not be started.
    virtual Result<bool> open(const std::string& target) = 0;
    // Shows the file or folder at `path` in the file manager, the same way.
    virtual Result<bool> reveal(const std::string& path) = 0;
};

}  // namespace velmo
