#pragma once
// Sets up the platform services the front end calls (JSON store, HTTP client, URL opener,
// credential store), registers their platform commands and hands back what the shell needs: the
// access check run before every platform command, the link-click script and the opener of the
// links it reports. Main thread.
#include <memory>
#include <string>

#include "platform/app_handle.h"
#include "platform/opener/opener_commands.h"
#include "platform/platform_commands.h"
#include "platform/policy/access_policy.h"

namespace velmo {

struct FrontendServices {
    AccessCheck access_check;
    std::string link_script;
    LinkOpener open_link;
};

FrontendServices install_frontend_services(PlatformCommands& commands, const ApplicationHandle& app,
                                           std::shared_ptr<const AccessPolicy> policy);

// The shell's check: the policy's decision for the call's command, window and page.
AccessCheck make_access_check(std::shared_ptr<const AccessPolicy> policy);

}  // namespace velmo
