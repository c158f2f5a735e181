#pragma once
// Bounds of what a store holds, so that neither its file nor the work of writing it can grow
// beyond reason: a value nests at most `max_value_depth` levels, and the store's file (JSON
// indented by two spaces) is at most `max_store_file` bytes.
#include <cstddef>

#include "platform/json.h"
#include "platform/result.h"

namespace velmo {

inline constexpr size_t max_value_depth = 32;
inline constexpr size_t max_store_file = 1 << 20;

// How deeply `value` nests (a scalar is 0, `[1]` is 1), counting no further than `stop_after` + 1.
// Walks without recursion, so any value that exists can be measured.
size_t nesting_depth(const Json& value, size_t stop_after);

// The length of `value` written as the store writes it, `indent` spaces in; anything above
// `limit` counts as `limit` + 1 and stops the count. The value nests at most `max_value_depth`.
size_t saved_length(const Json& value, size_t limit, unsigned indent = 0);

// Whether `value` may be stored under one key: not too deep, not too long on its own.
Result<void> check_storable(const Json& value);

// The store's text as it is written to its file.
std::string store_text(const Json& values);

}  // namespace velmo
