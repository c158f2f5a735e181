/*
 * Turns a command call's JSON arguments into typed values, with one decode_call_argument
 * specialization per kind. Each one goes through find_value, which rejects a raw payload and a
 * missing required key. It then checks the JSON type and wraps any failure with the key and the
 * command name through failure. Byte lists that the bridge already decoded into call.byte_args are
 * used or moved out before the JSON array is read. AppSettings is read from either an object or a
 * two-element array by deserialize_app_settings.
 */
#include "lib/commands/arguments.h"

namespace velmo {

namespace {

// The position here is the field index: it picks the slot in deserialize_app_settings and matches
// the order of the AppSettings constructor arguments.
constexpr std::string_view app_settings_fields[] = {"clipboardListening", "floatNotify"};

Error failure(const CommandCall& call, std::string_view key, std::string_view reason) {
    return make_error("invalid argument `" + std::string(key) + "` of command `" + call.name + "`: " +
                      std::string(reason));
}

std::string wrong_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

// The value under `key`: an error for a raw payload or a missing required key; null (as a null
// pointer) when an optional key is absent.
Result<const Json*> find_value(const CommandCall& call, std::string_view key, bool required) {
    // A null args means the call carried a raw payload; that is an error even for an optional key,
    // because there is no object to look in.
    if (!call.args) return failure(call, key, "the call carries a raw payload instead of an arguments object");
    // When args is present but not an object (an array, say), every key counts as absent: a
    // required key gets the missing-key error and an optional one gets null.
    if (call.args->is_object()) {
        auto it = call.args->find(key);
        if (it != call.args->end()) return &*it;
    }
    if (required) return failure(call, key, "the required key is missing");
    // An absent optional key succeeds with a null pointer, which the optional decoders read as not
    // given.
    return static_cast<const Json*>(nullptr);
}

}  // namespace

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        // Booleans carry their value, so a reason reads e.g. "invalid type: a boolean (true),
        // expected a string".
        case Json::value_t::boolean: return value.get<bool>() ? "a boolean (true)" : "a boolean (false)";
        case Json::value_t::number_integer:
        // Numbers are dumped into the reason, e.g. "an integer (300)". Strings, arrays and objects
        // are named only by type, so their contents never appear in an error.
        case Json::value_t::number_unsigned: return "an integer (" + value.dump() + ")";
        case Json::value_t::number_float: return "a floating-point number (" + value.dump() + ")";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "a binary value";
    }
}

template <>
Result<std::string> decode_call_argument(const CommandCall& call, std::string_view key) {
    auto found = find_value(call, key, true);
    if (!found) return found.error();
    const Json& value = *found.value();
    if (!value.is_string()) return failure(call, key, wrong_type(value, "a string"));
    return value.get<std::string>();
}

template <>
Result<std::optional<std::string>> decode_call_argument(const CommandCall& call, std::string_view key) {
    auto found = find_value(call, key, false);
    if (!found) return found.error();
    const Json* value = found.value();
    // Absent and explicit null both give an empty optional; the command body cannot tell them
    // apart.
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return failure(call, key, wrong_type(*value, "a string or null"));
    return std::optional(value->get<std::string>());
}

template <>
Result<bool> decode_call_argument(const CommandCall& call, std::string_view key) {
    auto found = find_value(call, key, true);
    if (!found) return found.error();
    const Json& value = *found.value();
    if (!value.is_boolean()) return failure(call, key, wrong_type(value, "a boolean"));
    return value.get<bool>();
}

template <>
Result<std::optional<bool>> decode_call_argument(const CommandCall& call, std::string_view key) {
    auto found = find_value(call, key, false);
    if (!found) return found.error();
    const Json* value = found.value();
    if (!value || value->is_null()) return std::optional<bool>();
    if (!value->is_boolean()) return failure(call, key, wrong_type(*value, "a boolean or null"));
    return std::optional(value->get<bool>());
}

template <>
Result<std::vector<std::string>> decode_call_argument(const CommandCall& call, std::string_view key) {
    auto found = find_value(call, key, true);
    if (!found) return found.error();
    const Json& value = *found.value();
    // The first item that is not a string fails the whole list and names its index. For example,
    // ["a", 1] gives "invalid type: an integer (1), expected a string at index 1".
    if (!value.is_array()) return failure(call, key, wrong_type(value, "an array of strings"));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const Json& item = value[i];
        if (!item.is_string())
            return failure(call, key, wrong_type(item, "a string") + " at index " + std::to_string(i));
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

namespace {

Error invalid_byte(const CommandCall& call, std::string_view key, const Json& item, size_t index) {
    // Out-of-range integers get an "invalid value" reason with the number itself, e.g. -1 at index
    // 0 reads "invalid value: -1 at index 0, expected an integer 0-255"; any other type gets the
    // usual "invalid type" reason.
    if (item.is_number_integer())  // unsigned ones above 255, and negative ones
        return failure(call, key,
                       "invalid value: " + item.dump() + " at index " + std::to_string(index) +
                           ", expected an integer 0-255");
    return failure(call, key, wrong_type(item, "an integer 0-255") + " at index " + std::to_string(index));
}

// A byte list that the bridge decoded while parsing; null when the key was not decoded that way.
Result<const ByteList*> decoded_byte_list(const CommandCall& call, std::string_view key) {
    // byte_args holds the lists the bridge decoded while parsing, keyed by argument name; a key
    // not found there falls back to the JSON path.
    auto it = call.byte_args.find(key);
    if (it == call.byte_args.end()) return static_cast<const ByteList*>(nullptr);
    // The bridge keeps the first invalid item as an index and its JSON value, so the error is the
    // same one the JSON path would produce for that item.
    if (const auto& invalid = it->second.first_invalid) return invalid_byte(call, key, invalid->second, invalid->first);
    return &it->second;
}

}  // namespace

template <>
Result<std::vector<unsigned char>> decode_call_argument(const CommandCall& call, std::string_view key) {
    auto decoded = decoded_byte_list(call, key);
    if (!decoded) return decoded.error();
    // Reached through a const pointer, so the bytes are copied here; take_byte_list_argument moves
    // them out instead.
    if (decoded.value()) return decoded.value()->bytes;
    auto found = find_value(call, key, true);
    if (!found) return found.error();
    const Json& value = *found.value();
    if (!value.is_array()) return failure(call, key, wrong_type(value, "an array of integers 0-255"));
    const auto& items = value.get_ref<const Json::array_t&>();
    // Sized up front and filled by index; a bad item returns early and the partly filled vector is
    // dropped.
    std::vector<unsigned char> bytes(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Json& item = items[i];
        // Only a number held as unsigned is accepted. A negative integer, a float such as 1.0, or
        // a value above 255 such as 256 goes to invalid_byte.
        if (item.is_number_unsigned()) {
            auto number = item.get_ref<const Json::number_unsigned_t&>();
            if (number <= 255) {
                bytes[i] = static_cast<unsigned char>(number);
                continue;
            }
        }
        return invalid_byte(call, key, item, i);
    }
    return bytes;
}

Result<std::vector<unsigned char>> take_byte_list_argument(CommandCall& call, std::string_view key) {
    auto decoded = decoded_byte_list(call, key);
    if (!decoded) return decoded.error();
    if (!decoded.value()) return decode_call_argument<std::vector<unsigned char>>(call, key);
    // extract removes the entry from byte_args so the bytes can be moved out. decoded_byte_list
    // has just found the key, so find does not return end here. A second take for the same key
    // finds nothing in byte_args and reads the JSON instead.
    auto node = call.byte_args.extract(call.byte_args.find(key));
    return std::move(node.mapped().bytes);
}

template <>
Result<AppSettings> decode_call_argument(const CommandCall& call, std::string_view key) {
    auto found = find_value(call, key, true);
    if (!found) return found.error();
    auto settings = deserialize_app_settings(*found.value());
    // The settings error is only the reason; this adds the key and the command name to it.
    if (!settings) return failure(call, key, settings.error().text);
    return settings;
}

std::optional<size_t> app_settings_field_index(std::string_view key) {
    for (size_t i = 0; i < std::size(app_settings_fields); ++i)
        if (key == app_settings_fields[i]) return i;
    return std::nullopt;
}

std::string_view app_settings_expecting() { return "the AppSettings record {clipboardListening, floatNotify}"; }

Result<AppSettings> deserialize_app_settings(const Json& value) {
    // One slot per field, filled by either form; a slot still empty means that field was not
    // supplied.
    std::optional<bool> fields[2];
    if (value.is_object()) {
        for (const auto& [key, field] : value.items()) {
            auto index = app_settings_field_index(key);
            // Unknown keys are skipped, so extra fields in the object are allowed.
            if (!index) continue;
            // A wrong type fails at once, before missing fields are checked. For example,
            // {"clipboardListening": 1} reports the type of clipboardListening rather than the
            // missing floatNotify.
            if (!field.is_boolean())
                return make_error("invalid type for field `" + key + "`: " + describe_json(field) +
                                  ", expected a boolean");
            fields[*index] = field.get<bool>();
        }
        for (size_t i = 0; i < 2; ++i)
            if (!fields[i]) return make_error("missing field `" + std::string(app_settings_fields[i]) + "`");
    } else if (value.is_array()) {
        // The array form needs exactly two booleans in field order: [true] is too short and [true,
        // false, true] is too long.
        if (value.size() < 2)
            return make_error("invalid length " + std::to_string(value.size()) + ", too short for " +
                              std::string(app_settings_expecting()) + " of two elements");
        if (value.size() > 2)
            return make_error("invalid length " + std::to_string(value.size()) + ", too long for " +
                              std::string(app_settings_expecting()) + " of two elements");
        for (size_t i = 0; i < 2; ++i) {
            if (!value[i].is_boolean())
                return make_error("invalid type for element " + std::to_string(i) + ": " + describe_json(value[i]) +
                                  ", expected a boolean");
            fields[i] = value[i].get<bool>();
        }
    } else {
        return make_error("invalid type: " + describe_json(value) + ", expected " + std::string(app_settings_expecting()));
    }
    // Every path that reaches here has set both slots: the object branch checked them and the
    // array branch filled them.
    return AppSettings{*fields[0], *fields[1]};
}

}  // namespace velmo
