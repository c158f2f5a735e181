/*
 * Registers the three keyring commands through one wrapper that checks the `name` argument on the
 * calling thread and then gives the credential-store call to the spawner, whose task sends the
 * reply. A missing, invalid or unknown name is answered at once without spawning, so only names
 * that is_session_item accepts ever reach the store.
 */
#include "platform/secret/keyring_commands.h"

namespace velmo {

namespace {

// Succeeds only when args is an object whose `key` member is a string; absent args, a missing
// member or a non-string member all give the same error.
Result<std::string> text_arg(const CommandCall& call, const char* key) {
    if (call.args && call.args->is_object())
        if (auto it = call.args->find(key); it != call.args->end() && it->is_string()) return it->get<std::string>();
    return make_error(call.name + ": missing or invalid `" + std::string(key) + "`");
}

using KeyringOp = std::function<Result<Json>(const CredentialStore&, const std::string& item, const CommandCall&)>;

PlatformCommandFn keyring_op(std::shared_ptr<const CredentialStore> store, TaskSpawner spawn, KeyringOp op) {
    return [store, spawn, op](CommandCall& call, const PlatformCallContext&) {
        auto item = text_arg(call, "name");
        if (!item) return reply_to_call(call, item.error());
        if (!is_session_item(item.value())) return reply_to_call(call, make_error(call.name + ": unknown item " + item.value()));
        // The call and item are copied into the task and the store is shared, so the reply can be
        // sent after this handler has returned.
        spawn([store, op, call, item = item.value()]() mutable { reply_to_call(call, op(*store, item, call)); });
    };
}

}  // namespace

void register_keyring_commands(PlatformCommands& commands, std::shared_ptr<const CredentialStore> store, TaskSpawner spawn) {
    commands.add("keyring|get", keyring_op(store, spawn, [](const CredentialStore& s, const std::string& item, const CommandCall&) -> Result<Json> {
        auto secret = s.read(item);
        if (!secret) return secret.error();
        // A missing item replies null, which keeps it apart from a stored empty secret, which
        // replies "".
        return secret.value() ? Json(*secret.value()) : Json(nullptr);
    }));
    commands.add("keyring|set", keyring_op(store, spawn, [](const CredentialStore& s, const std::string& item, const CommandCall& call) -> Result<Json> {
        // `value` is checked inside the spawned task, so its error comes back from the spawned
        // thread, not from the handler.
        auto value = text_arg(call, "value");
        if (!value) return value.error();
        if (auto written = s.write(item, value.value()); !written) return written.error();
        return Json(nullptr);
    }));
    commands.add("keyring|delete", keyring_op(store, spawn, [](const CredentialStore& s, const std::string& item, const CommandCall&) -> Result<Json> {
        if (auto removed = s.remove(item); !removed) return removed.error();
        return Json(nullptr);
    }));
}

}  // namespace velmo
