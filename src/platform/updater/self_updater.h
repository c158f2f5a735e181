#pragma once
// This system's self-updater: the endpoint over HTTPS, minisign signatures by the built-in key,
// a .tar.gz package holding the program's executable, installed over the running executable.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/updater.h"

namespace velmo {

struct SelfUpdaterSettings {
    std::vector<std::string> endpoints;  // URL templates; the first one is asked
    std::string pubkey;                  // base64 of the minisign public-key file
    std::string current_version;
    std::string target;  // "{{target}}": "linux"
    std::string arch;    // "{{arch}}": the machine's
    std::string program_name;  // the executable's name inside the package
    std::string program_path;  // where the program is installed; empty: the running executable
    std::string extra_ca_file;  // test builds only
    size_t max_package_size = 256u << 20;
    size_t max_program_size = 512u << 20;
};

// Checks the settings (an HTTPS endpoint, a minisign public key, a semantic current version)
// before any request is made.
Result<std::shared_ptr<Updater>> make_self_updater(SelfUpdaterSettings settings);

// The administrator's install step (see elevated_install.h): `input` holds the signature and the
// package; the package is checked as before a normal install and written over the program.
Result<void> install_elevated_update(SelfUpdaterSettings settings, std::string_view input);

// The service for the shell: each `prepare` builds an updater from the same settings.
std::shared_ptr<UpdaterService> make_self_updater_service(SelfUpdaterSettings settings);

// The settings of the built-in configuration, for this machine.
SelfUpdaterSettings built_in_updater_settings();

}  // namespace velmo
