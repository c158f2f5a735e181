#pragma once
#include <optional>
#include <string>

#include "platform/managed_state.h"

namespace velmo {

// The version text of a found update, or nothing.
struct PendingUpdate : ManagedState<std::optional<std::string>> {
    PendingUpdate() : ManagedState(std::nullopt) {}
};

}  // namespace velmo
