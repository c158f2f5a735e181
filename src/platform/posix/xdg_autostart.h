#pragma once
// Login items on this system: an XDG autostart entry $XDG_CONFIG_HOME/autostart/<name>.desktop.
#include <string>
#include <string_view>
#include <vector>

#include "platform/login_items.h"

namespace velmo {

// One argument of an Exec key, quoted as the desktop-entry format asks: in double quotes, with
// '"', '`', '$' and '\' escaped, '%' doubled, then written with the escapes of a string value.
std::string desktop_exec_argument(std::string_view argument);

// The entry that starts `command` (program path first) at login under `name`.
std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& command);

class XdgAutostart final : public LoginItems {
public:
    XdgAutostart(std::string name, std::vector<std::string> command);

    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

    // Where the entry lives; follows XDG_CONFIG_HOME at each call.
    std::string entry_path() const;

private:
    std::string m_name;
    std::vector<std::string> m_command;
};

}  // namespace velmo
