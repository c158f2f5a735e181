/*
 * Runs platform commands in tests the way the bridge does. TestBridge owns an access policy, an
 * application handle with a fresh type registry and a two-worker task pool, and a command table
 * that tests fill through commands(). send builds a CommandCall whose reply channel fulfils a
 * shared promise, asks the policy first, and only then runs the handler. call waits on that
 * promise for a bounded time and converts the message with reply_of. read_json_folder loads a
 * folder's JSON files in a stable order.
 */
#pragma once
// Calls platform commands the way the bridge does: the access check first, then the handler, and
// waits for the one reply.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>
#include <future>
#include <memory>
#include <string>

#include "platform/app_handle.h"
#include "platform/platform_commands.h"
#include "platform/policy/access_policy.h"

namespace velmo::testing {

// The JSON files of one configuration folder, in name order.
inline std::vector<Json> read_json_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    // Directory iteration order is unspecified, so sorting the paths makes the returned order
    // depend only on the file names.
    std::sort(files.begin(), files.end());
    std::vector<Json> values;
    for (const auto& file : files) values.push_back(Json::parse(std::ifstream(file)));
    return values;
}


struct Reply {
    bool ok = false;
    Json value;
    std::string error;
};

inline CallerInfo page_in(std::string window) { return CallerInfo{std::move(window), "velmo://localhost/index.html", true}; }

class TestBridge {
public:
    explicit TestBridge(std::shared_ptr<const AccessPolicy> policy)
        : m_policy(std::move(policy)),
          m_app(nullptr, std::make_shared<TypeRegistry>(), std::make_shared<TaskPool>(2)) {}

    PlatformCommands& commands() { return m_commands; }
    const ApplicationHandle& app() const { return m_app; }

    Reply call(const std::string& name, Json args, CallerInfo caller = page_in("convert-panel"),
               std::chrono::seconds timeout = std::chrono::seconds(20)) {
        auto answer = send(name, std::move(args), std::move(caller));
        // A call that never answers yields a failed Reply with this text instead of blocking the
        // test.
        if (answer.wait_for(timeout) != std::future_status::ready) return Reply{false, nullptr, "no reply in time"};
        return reply_of(answer.get());
    }

    // Makes the call and returns at once; the reply message arrives in the future.
    std::shared_future<Json> send(const std::string& name, Json args, CallerInfo caller = page_in("convert-panel")) {
        // Held by shared_ptr so the reply channel keeps the promise alive even after a timed-out
        // call has returned.
        auto promise = std::make_shared<std::promise<Json>>();
        auto answer = promise->get_future().share();
        CommandCall call{name, std::move(args), {}, caller, ReplyChannel(Json(1), [promise](const Json& message) {
                             promise->set_value(message);
                         })};
        // The policy runs before any handler, so a refused call never reaches the command table;
        // its error goes back through the same reply channel.
        if (auto allowed = m_policy->check_call(call); !allowed) {
            reply_to_call(call, allowed.error());
        } else if (const PlatformCommandFn* fn = m_commands.find(name)) {
            (*fn)(call, PlatformCallContext{m_app, nullptr, [](const std::string&, bool) {}});
        } else {
            reply_to_call(call, make_error("unknown platform command " + name));
        }
        return answer;
    }

    static Reply reply_of(const Json& message) {
        // A reply without "value" reads as null and one without "error" as an empty string; "ok"
        // must be present as a boolean.
        return Reply{message["ok"].get<bool>(), message.value("value", Json()), message.value("error", "")};
    }

private:
    std::shared_ptr<const AccessPolicy> m_policy;
    ApplicationHandle m_app;
    PlatformCommands m_commands;
};

}  // namespace velmo::testing
