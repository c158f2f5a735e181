#pragma once
// The self-updater's HTTPS requests on libcurl: one blocking GET, redirects followed over HTTPS
// only, the body collected in memory up to a limit. Trusts the system store, plus one extra
// authority in test builds. Safe from any thread.
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/result.h"

namespace velmo {

struct UpdaterHttpAnswer {
    int status = 0;
    std::string body;
};

struct UpdaterHttpRequest {
    std::string url;
    std::string accept;       // the "Accept" header
    size_t max_body = 0;      // a longer body fails the request
    std::string extra_ca_file;  // empty: the system store only
    // No connection in this time, or less than a byte a second for `stall_limit`: the request fails.
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::seconds stall_limit{60};
};

Result<UpdaterHttpAnswer> updater_get(const UpdaterHttpRequest& request);

}  // namespace velmo
