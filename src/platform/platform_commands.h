#pragma once
// The shell's own commands, addressed on the bridge as "family|name" ("window|hide", "http|fetch").
// A backend or service registers a handler per name; the bridge checks the access policy before
// calling it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/app_handle.h"
#include "platform/command_call.h"
#include "platform/window.h"

namespace velmo {

struct PlatformCallContext {
    ApplicationHandle app;
    WindowRef window;  // the calling window
    // Starts or stops delivering an event to the calling web view.
    std::function<void(const std::string& event, bool listening)> set_listening;
};

// Replies through `call` (at once or later, from any thread).
using PlatformCommandFn = std::function<void(CommandCall& call, const PlatformCallContext& context)>;

// Decides whether a platform command call may run; the error names the refused command.
using AccessCheck = std::function<Result<void>(const CommandCall& call)>;

class PlatformCommands {
public:
    void add(std::string name, PlatformCommandFn fn) { m_commands[std::move(name)] = std::move(fn); }
    const PlatformCommandFn* find(std::string_view name) const {
        auto it = m_commands.find(name);
        return it == m_commands.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, PlatformCommandFn, std::less<>> m_commands;
};

inline bool is_platform_command(std::string_view name) { return name.find('|') != std::string_view::npos; }

}  // namespace velmo
