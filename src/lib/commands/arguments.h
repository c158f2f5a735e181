#pragma once
// Decoding a command's arguments from the call's JSON object, by their camelCase keys. A failure
// names the key, the command and the reason.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/states.h"
#include "platform/command_call.h"

namespace velmo {

// The argument kinds: text, optional text, boolean, optional boolean, text list, byte list and
// the `AppSettings` record. An optional argument that is absent or null is not given.
template <class T>
Result<T> decode_call_argument(const CommandCall& call, std::string_view key);

template <>
Result<std::string> decode_call_argument(const CommandCall& call, std::string_view key);
template <>
Result<std::optional<std::string>> decode_call_argument(const CommandCall& call, std::string_view key);
template <>
Result<bool> decode_call_argument(const CommandCall& call, std::string_view key);
template <>
Result<std::optional<bool>> decode_call_argument(const CommandCall& call, std::string_view key);
template <>
Result<std::vector<std::string>> decode_call_argument(const CommandCall& call, std::string_view key);
template <>
Result<std::vector<unsigned char>> decode_call_argument(const CommandCall& call, std::string_view key);
template <>
Result<AppSettings> decode_call_argument(const CommandCall& call, std::string_view key);

// The byte list under `key`, moved out of the call when the bridge decoded it while parsing.
Result<std::vector<unsigned char>> take_byte_list_argument(CommandCall& call, std::string_view key);

// `AppSettings` from an object {"clipboardListening", "floatNotify"} (other keys ignored) or an
// array of the two booleans in that order. The error is the reason alone.
Result<AppSettings> deserialize_app_settings(const Json& value);
// 0 for "clipboardListening", 1 for "floatNotify", nothing for any other key.
std::optional<size_t> app_settings_field_index(std::string_view key);
std::string_view app_settings_expecting();

// How a JSON value is named in a reason: "null", "a boolean (true)", "a string", …
std::string describe_json(const Json& value);

}  // namespace velmo
