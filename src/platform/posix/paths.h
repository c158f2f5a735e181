#pragma once
// The program's folders on this system (XDG base directories).
#include <string>
#include <string_view>

namespace velmo {

std::string home_dir();
// $XDG_DATA_HOME/<identifier>, default ~/.local/share/<identifier>. Not created.
std::string data_dir(std::string_view identifier);
// $XDG_CACHE_HOME/<identifier>, default ~/.cache/<identifier>. Not created.
std::string cache_dir(std::string_view identifier);
// $XDG_CONFIG_HOME, default ~/.config.
std::string config_home();

}  // namespace velmo
