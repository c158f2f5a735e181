#pragma once
// Update packages: a gzip-compressed tar archive that holds the program's executable.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

// The bytes of the regular file `entry_name` (also accepted as "./<name>") in the package. The
// package may hold nothing else apart from its "." folder: links, devices, other names, paths
// with folders and a second copy are refused, as is a file larger than `max_size`.
Result<std::string> unpack_program(std::string_view package, std::string_view entry_name, size_t max_size);

}  // namespace velmo
