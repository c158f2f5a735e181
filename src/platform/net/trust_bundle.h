#pragma once
// The certificate authorities a test build trusts: the system store and one more authority, as one
// in-memory bundle for libcurl's CAINFO_BLOB.
#include <string>

#include "platform/result.h"

namespace velmo {

// The system store (when libcurl names one that can be read) followed by `extra_ca_file`; fails
// when that file cannot be read.
Result<std::string> trust_bundle(const std::string& extra_ca_file);

}  // namespace velmo
