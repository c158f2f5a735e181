#pragma once
// Installing where the user may not write the program's folder (a system-wide install): the
// installed program runs once more as the administrator through pkexec, with one fixed argument
// and nothing else on its command line. It reads the release's signature and the package from its
// standard input, checks the signature against its own built-in key and replaces itself.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

// The argument that makes the program the administrator's install step.
inline constexpr std::string_view install_helper_argument = "--install-update";

// The start of the error when the folder is not writable and pkexec is missing or was refused;
// the front end shows its own line for it.
inline constexpr std::string_view folder_not_writable_error = "程序所在的文件夹不可写: ";

// Whether this process may create files in `folder`.
bool folder_is_writable(const std::string& folder);

// Runs `pkexec <program_path> --install-update` (pkexec found on PATH) with the signature's base64
// text, a line break and the package on its standard input, and waits for it.
Result<void> install_through_pkexec(const std::string& program_path, std::string_view signature,
                                    std::string_view package);

// The install step's input, as `install_through_pkexec` writes it: {signature, package}.
struct ElevatedInput {
    std::string_view signature;
    std::string_view package;
};
Result<ElevatedInput> split_elevated_input(std::string_view input);

}  // namespace velmo
