#pragma once
// The login-item service: starts the program when the user logs in. Asked each time; the program
// keeps no copy of the state.
#include <string>
#include <vector>

#include "platform/app_handle.h"
#include "platform/result.h"

namespace velmo {

class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Whether the program's login item is installed and not disabled.
    virtual Result<bool> is_enabled() = 0;
    // Installs the login item, or rewrites it when it exists.
    virtual Result<void> enable() = 0;
    // Removes the login item; nothing to remove is fine.
    virtual Result<void> disable() = 0;
};

struct LoginItemOptions {
    std::string app_name;           // the entry's name, also its file name
    std::vector<std::string> args;  // launch arguments after the program path
};

// Registers this system's login-item service for the running program with the application
// (keeping one registered before). Fails when the program's own path cannot be determined.
Result<void> register_login_items(const ApplicationHandle& app, LoginItemOptions options);

}  // namespace velmo
