#pragma once
// The HTTP client's platform commands, as the front end's fetch calls them:
//   http|fetch {method, url, headers: [[name, value]...], body: base64 | null} -> request id
//   http|fetch_send {rid} -> {status, statusText, url, redirected, headers: [[name, value]...]}
//   http|fetch_read_body {rid} -> {body: base64}
//   http|fetch_cancel {rid}, http|fetch_cancel_body {rid} -> null
// The request URL is checked against the URL scope of the caller's grant.
#include <memory>

#include "platform/net/http_client.h"
#include "platform/platform_commands.h"
#include "platform/policy/access_policy.h"

namespace velmo {

void register_http_commands(PlatformCommands& commands, std::shared_ptr<HttpClient> client,
                            std::shared_ptr<const AccessPolicy> policy);

}  // namespace velmo
