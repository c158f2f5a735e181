// Store names: a name that is accepted is one plain file name, so the store's file stays in its
// folder whatever the page sends.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "platform/store/json_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (!velmo::valid_store_name(name)) return 0;
    FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    FUZZ_CHECK(name != "." && name != ".." && name.front() != '.');
    FUZZ_CHECK(name.ends_with(".json") && name.size() > 5);
    const std::filesystem::path folder = "/stores";
    const std::filesystem::path file = (folder / name).lexically_normal();
    FUZZ_CHECK(file.parent_path() == folder && file.filename() == name);
    return 0;
}
