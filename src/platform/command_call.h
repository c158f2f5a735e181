#pragma once
// One call over the command bridge: `{id, cmd, args}` in, exactly one reply out.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge_message.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmo {

// Who sent a call. The bridge fills it from the web view that delivered the message, never from the
// message itself.
struct CallerInfo {
    std::string window_label;
    std::string page_url;  // the top-level page's URL
    bool local_origin = false;  // the page is part of the embedded front end
};

// Replies exactly once: further replies are ignored. Safe from any thread.
class ReplyChannel {
public:
    using Sink = std::function<void(const Json& reply_message)>;
    ReplyChannel(Json id, Sink sink);

    void reply(Result<Json> result);
    bool replied() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

struct CommandCall {
    std::string name;
    // The arguments object, keyed by camelCase names. Absent when the call carried a raw payload.
    std::optional<Json> args;
    std::vector<unsigned char> raw_payload;
    CallerInfo caller;
    ReplyChannel reply;
    // Arguments that the bridge decoded as byte lists while parsing; they are not in `args`.
    ByteLists byte_args;
};

// Sends a command body's result through the call's reply channel.
inline void reply_to_call(CommandCall& call, Result<Json> result) { call.reply.reply(std::move(result)); }

// The program's command handler: returns true when it took the call (replied or will reply), false
// when the name is none of its commands, in which case the shell rejects the call.
class ApplicationHandle;
using CommandHandler = std::function<bool(const ApplicationHandle& app, CommandCall& call)>;

}  // namespace velmo
