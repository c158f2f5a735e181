#pragma once
// The credential store's platform commands, for the two session tokens:
//   keyring|get {name} -> text | null; keyring|set {name, value}; keyring|delete {name}
// where name is "access_token" or "refresh_token". They run on `spawn`, off the main thread.
#include <memory>

#include "platform/net/http_client.h"
#include "platform/platform_commands.h"
#include "platform/secret/credential_store.h"

namespace velmo {

void register_keyring_commands(PlatformCommands& commands, std::shared_ptr<const CredentialStore> store, TaskSpawner spawn);

}  // namespace velmo
