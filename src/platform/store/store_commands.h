#pragma once
// The JSON store's platform commands:
//   store|load {path, options: {defaults, autoSave: false | true | milliseconds}} -> rid
//   store|get_store {path} -> rid | null
//   store|get {rid, key} -> {exists, value}; store|set {rid, key, value}; store|has {rid, key};
//   store|delete {rid, key} -> whether it existed; store|clear, store|reset, store|reload,
//   store|save {rid}; store|keys, store|values, store|entries, store|length {rid}.
// Automatic saving is off unless asked for; `true` saves 100 ms after the last change, a whole
// number saves that many milliseconds after it (at most an hour).
#include <memory>
#include <string>

#include "platform/platform_commands.h"
#include "platform/store/json_store.h"

namespace velmo {

// The program's stores in `folder`. Automatic saves wait on a timer thread and are written one
// after the other on a thread of their own: none holds a worker of the task pool, which keyring
// calls wait for.
std::shared_ptr<StoreCollection> make_store_collection(std::string folder);

void register_store_commands(PlatformCommands& commands, std::shared_ptr<StoreCollection> stores);

}  // namespace velmo
