/*
 * Writes one line to standard error, adding the newline and looping on partial writes; an error or
 * a zero-byte write ends it silently.
 */
#include "platform/log.h"

#include <unistd.h>

#include <string>

namespace velmo {

void log_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) return;
        data += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace velmo
