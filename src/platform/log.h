#pragma once
#include <string_view>

namespace velmo {

// Writes one diagnostic line (the text and a line break) to standard error in a single write, so
// lines from different threads never interleave. Safe from any thread.
void log_line(std::string_view text);

}  // namespace velmo
