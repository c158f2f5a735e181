#pragma once
// Replacing the installed program: the new executable is written under a temporary name in the
// program's own folder, flushed to disk and renamed over the old one, so the path holds either
// the old or the new program whole, never a mix.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

// The folder of `path` ("." for a bare name).
std::string folder_of(const std::string& path);

// Writes all of `bytes` to `fd`, going on after interruptions.
bool write_all(int fd, std::string_view bytes);

// The path of the running executable (/proc/self/exe); fails when it has been removed.
Result<std::string> running_program_path();

// Writes `program` over the executable at `path`, keeping its permission bits. On failure
// nothing at `path` changes and nothing written is left behind.
Result<void> replace_program(const std::string& path, std::string_view program);

// Removes what an install that never finished (the program ended during it) left beside the
// program at `path`: this user's files named as `replace_program` names its temporary file.
// Only for the one running instance, which no other install can be under way beside.
void remove_stale_updates(const std::string& path);

}  // namespace velmo
