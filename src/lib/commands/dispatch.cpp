#include "lib/commands/dispatch.h"

#include "app_config.h"

namespace velmo {

bool dispatch_command(CommandCall& call) {
    if (call.name == "get_app_version") {
        reply_to_call(call, Json(std::string(config::version)));
        return true;
    }
    return false;
}

}  // namespace velmo
