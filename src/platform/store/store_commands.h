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

#include "platform/platform_commands.h"
#include "platform/store/json_store.h"

namespace velmo {

void register_store_commands(PlatformCommands& commands, std::shared_ptr<StoreCollection> stores);

}  // namespace velmo
