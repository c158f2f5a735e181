/*
 * Decodes a JSON call message from the page in one streaming pass. A SAX handler picks out id,
 * cmd, args and uploads, builds trees only for the values it keeps and skips every other member.
 * Chosen array arguments, or an array args, become byte lists. Depth, value count and total size
 * are capped by BridgeLimits. A failure still carries the call id when one was read whole, so the
 * caller can answer that call.
 */
#include "platform/bridge_message.h"

#include "platform/message_text.h"

namespace velmo {

namespace {

// Which top-level member the next value belongs to; Other marks members whose values are skipped.
enum class Member { None, Id, Cmd, Args, Uploads, Other };

// The SAX handler. Values are routed by where they stand: the top-level members, the members of
// `args`, inside a tree being built, inside a byte list, or inside a part that is skipped.
class MessageHandler {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // `text` is the parser's input, from which byte lists are read directly; null: through the parser.
    MessageHandler(MessageText* text, size_t text_size, const ByteArgumentTest& is_byte_argument, const BridgeLimits& limits)
        : m_is_byte_argument(is_byte_argument), m_limits(limits), m_text(text), m_text_size(text_size) {
        m_message.args = Json::object();  // no `args`: no arguments
    }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return scalar(Json(value)); }
    bool string(string_t& value) { return scalar(Json(std::move(value))); }
    // JSON text never produces binary values, so any is treated as malformed.
    bool binary(binary_t&) { return fail("malformed bridge message"); }

    bool key(string_t& key) {
        // Inside a tree a key belongs to it only at the innermost container's level: for args
        // {"k":{"b":1}} the tree base is 2, one container is open, and "b" arrives at depth 3 = 2
        // + 1.
        if (m_tree_stack.size() > 0 && m_depth == m_tree_base + m_tree_stack.size()) {
            m_tree_key = std::move(key);
        } else if (m_depth == 1) {
            m_member = key == "id"        ? Member::Id
                       : key == "cmd"     ? Member::Cmd
                       : key == "args"    ? Member::Args
                       : key == "uploads" ? Member::Uploads
                                          : Member::Other;
        } else if (m_depth == 2 && m_in_args_object) {
            m_arg_key = std::move(key);
        }
        return true;
    }

    bool start_object(size_t) { return open(Json::object()); }
    bool start_array(size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
        if (m_error.empty()) m_error = "malformed bridge message";
        return false;
    }

    std::variant<BridgeMessage, BridgeDecodeFailure> result() {
        // Only a whole id names the call; one cut short by the failure is no id.
        if (m_id_open) m_message.id = nullptr;
        // An error wins, but any id read whole before it is kept so the reply can reach the call.
        if (!m_error.empty()) return BridgeDecodeFailure{std::move(m_message.id), std::move(m_error)};
        // Parsed text that was not an object, or whose cmd was missing or not a string, is
        // malformed.
        if (!m_saw_object || !m_cmd_is_text) return BridgeDecodeFailure{std::move(m_message.id), "malformed bridge message"};
        return std::move(m_message);
    }

private:
    bool fail(std::string text) {
        if (m_error.empty()) m_error = std::move(text);
        return false;
    }

    bool in_tree() const { return !m_tree_stack.empty(); }
    bool in_byte_list() const { return m_byte_list && m_depth == m_byte_list_depth; }

    bool count_tree_value() {
        // One count covers every kept value: tree nodes, the members of args and the args object
        // itself; byte-list elements and skipped parts are not counted.
        if (++m_tree_values > m_limits.max_tree_values)
            return fail("bridge message holds more than " + std::to_string(m_limits.max_tree_values) + " values");
        return true;
    }

    // Adds a value to the tree being built; a container becomes the new innermost one.
    bool add_to_tree(Json value) {
        if (!count_tree_value()) return false;
        Json& parent = *m_tree_stack.back();
        Json* slot;
        // Arrays append; objects assign under the last key, so a repeated key keeps the later
        // value.
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            slot = &parent.back();
        } else {
            slot = &(parent[m_tree_key] = std::move(value));
        }
        // Pointers on the stack stay valid because a container only gains members while it is
        // innermost, after its earlier children have closed and been popped.
        if (slot->is_structured()) m_tree_stack.push_back(slot);
        return true;
    }

    // A tree rooted at `root`, starting with the container `value` just opened.
    bool start_tree(Json& root, Json value) {
        if (!count_tree_value()) return false;
        root = std::move(value);
        m_tree_base = m_depth;  // depth outside the tree
        m_tree_stack.push_back(&root);
        return true;
    }

    void add_byte(const Json& value) {
        ByteList& list = *m_byte_list;
        // Only unsigned integers up to 255 are bytes; -1 parses as a signed integer and 1.0 as a
        // float, so neither counts.
        if (value.is_number_unsigned() && value.get<number_unsigned_t>() <= 255) {
            list.bytes.push_back(static_cast<unsigned char>(value.get<number_unsigned_t>()));
            return;
        }
        // Any other value is kept as a 0 so indexes still match, and only the first one is
        // remembered: [1, 300, 2] gives bytes 1, 0, 2 with index 1 and 300 recorded.
        if (!list.first_invalid) list.first_invalid.emplace(list.bytes.size(), value);
        list.bytes.push_back(0);
    }

    void start_byte_list(ByteList& list) {
        list = ByteList{};
        list.bytes.reserve(m_text_size / 3);  // the page writes about 3.6 characters per byte
        m_byte_list = &list;
        // The elements sit one level below the depth at which the array is opened, since open
        // raises the depth after this call.
        m_byte_list_depth = m_depth + 1;
        m_byte_list_opened = true;
    }

    // The value of the current member of the message or of `args` (no container open below it).
    bool member_value(Json value) {
        // A scalar of a top-level member; a repeated member overwrites the earlier value.
        if (m_depth == 1) {
            switch (m_member) {
                case Member::Id: m_message.id = std::move(value); break;
                case Member::Uploads: m_message.uploads = std::move(value); break;
                case Member::Cmd:
                    // A non-string cmd leaves cmd empty and makes result report a malformed
                    // message.
                    m_cmd_is_text = value.is_string();
                    m_message.cmd = m_cmd_is_text ? value.get<std::string>() : std::string();
                    break;
                case Member::Args:
                    m_in_args_object = false;
                    // A repeated args drops what an earlier one set; a null args then behaves like
                    // a missing one, an empty object.
                    m_message.raw_payload.clear();
                    m_message.byte_args.clear();
                    if (value.is_null())
                        m_message.args = Json::object();
                    else
                        m_message.args.reset();  // a text or number: no arguments object
                    break;
                default: break;
            }
            return true;
        }
        if (m_depth == 2 && m_in_args_object) {
            // A scalar replaces any earlier byte list under the same key, so a repeated key keeps
            // only its last value.
            m_message.byte_args.erase(m_arg_key);
            (*m_message.args)[m_arg_key] = std::move(value);
            return count_tree_value();
        }
        return true;  // inside a skipped part
    }

    bool scalar(Json value) {
        if (in_tree()) return add_to_tree(std::move(value));
        if (in_byte_list()) {
            if (m_stand_in_next)
                m_stand_in_next = false;  // the "0" read in place of the elements taken directly
            else
                add_byte(value);
            return true;
        }
        if (m_skip_depth) return true;
        return member_value(std::move(value));
    }

    bool open(Json container) {
        // Checked before the depth rises: with max_depth 2 the top object and one container inside
        // it are allowed, and a container nested in that one fails.
        if (m_depth + 1 > m_limits.max_depth)
            return fail("bridge message nested deeper than " + std::to_string(m_limits.max_depth) + " levels");
        const bool is_array = container.is_array();
        bool ok = true;
        if (in_tree()) {
            ok = add_to_tree(std::move(container));
        } else if (in_byte_list()) {
            add_byte(std::move(container));  // not a byte: remembered, its contents skipped
            // The skipped container's contents sit one level below; close clears the mark once the
            // depth falls below it.
            m_skip_depth = m_depth + 1;
        } else if (m_skip_depth) {
            // inside a skipped part
        } else if (m_depth == 0) {
            if (is_array) return fail("malformed bridge message");
            m_saw_object = true;
        } else if (m_depth == 1) {
            switch (m_member) {
                case Member::Id:
                    m_id_open = true;
                    ok = start_tree(m_message.id, std::move(container));
                    break;
                case Member::Uploads: ok = start_tree(m_message.uploads, std::move(container)); break;
                case Member::Args:
                    m_message.raw_payload.clear();
                    m_message.byte_args.clear();
                    m_in_args_object = !is_array;
                    // An array args is the raw payload: the whole argument list is read as one
                    // byte list and no args object remains.
                    if (is_array) {
                        m_message.args.reset();
                        m_raw_payload.first_invalid.reset();
                        start_byte_list(m_raw_payload);
                        m_raw_payload_open = true;
                    } else {
                        m_message.args = Json::object();
                        ok = count_tree_value();
                    }
                    break;
                // A container as cmd makes the message malformed, and its contents are skipped
                // like an unknown member's.
                case Member::Cmd: m_cmd_is_text = false; [[fallthrough]];
                default: m_skip_depth = m_depth + 1; break;
            }
        } else if (m_depth == 2 && m_in_args_object) {
            // Cleared in both places so a repeated argument keeps only its last form.
            m_message.args->erase(m_arg_key);
            // Only an array under a key that the byte test accepts for this command becomes a byte
            // list; cmd must already be known as text, so an args placed before cmd is built as an
            // ordinary tree.
            if (is_array && m_cmd_is_text && m_is_byte_argument && m_is_byte_argument(m_message.cmd, m_arg_key)) {
                m_message.byte_args.erase(m_arg_key);
                start_byte_list(m_message.byte_args[m_arg_key]);
            } else {
                m_message.byte_args.erase(m_arg_key);
                ok = start_tree((*m_message.args)[m_arg_key], std::move(container));
            }
        }
        ++m_depth;
        // Only once the depth is raised, and only if nothing failed, is the text asked to read the
        // list's elements itself; m_text is null when every element goes through the parser.
        if (m_byte_list_opened) {
            m_byte_list_opened = false;
            if (ok && m_text) m_stand_in_next = m_text->take_plain_bytes(m_byte_list->bytes);
        }
        return ok;
    }

    bool close() {
        --m_depth;
        if (m_depth == 1) m_in_args_object = m_id_open = false;  // a top-level member ended
        // Closing first pops a tree container, then ends a skipped part, then finishes a byte
        // list; a depth below the list's element depth means the list itself closed.
        if (in_tree() && m_depth < m_tree_base + m_tree_stack.size()) {
            m_tree_stack.pop_back();
            return true;
        }
        if (m_skip_depth && m_depth < m_skip_depth) {
            m_skip_depth = 0;
            return true;
        }
        if (m_byte_list && m_depth < m_byte_list_depth) {
            // An array args hands its bytes to raw_payload only when its list closes.
            if (m_raw_payload_open) {
                m_message.raw_payload = std::move(m_raw_payload.bytes);
                m_raw_payload_open = false;
            }
            m_byte_list = nullptr;
        }
        return true;
    }

    const ByteArgumentTest& m_is_byte_argument;
    const BridgeLimits& m_limits;
    MessageText* m_text;
    size_t m_text_size;
    BridgeMessage m_message;
    std::string m_error;
    size_t m_depth = 0;
    bool m_saw_object = false;
    bool m_cmd_is_text = false;
    Member m_member = Member::None;
    bool m_in_args_object = false;
    bool m_id_open = false;  // an id array or object is being read
    std::string m_arg_key;
    // The tree being built: its innermost open containers, and the depth outside it.
    std::vector<Json*> m_tree_stack;
    size_t m_tree_base = 0;
    std::string m_tree_key;
    size_t m_tree_values = 0;
    // The byte list being filled and the depth of its elements.
    ByteList* m_byte_list = nullptr;
    size_t m_byte_list_depth = 0;
    bool m_byte_list_opened = false;  // just now: its elements may be read from the text directly
    // Set when the text took the list's elements, so the next element value from the parser is
    // dropped.
    bool m_stand_in_next = false;
    // The bytes of an array args, moved into the message when that array closes.
    ByteList m_raw_payload;
    bool m_raw_payload_open = false;
    size_t m_skip_depth = 0;  // non-zero: the depth of the skipped part's contents
};

}  // namespace

std::variant<BridgeMessage, BridgeDecodeFailure> decode_bridge_message(PieceSource& pieces, size_t size_hint,
                                                                       const ByteArgumentTest& is_byte_argument,
                                                                       const BridgeLimits& limits,
                                                                       ByteListReading byte_lists) {
    MessageText text(pieces);
    // Direct reading lets the text copy byte-list elements itself; otherwise every element goes
    // through the parser.
    MessageHandler handler(byte_lists == ByteListReading::Direct ? &text : nullptr, size_hint, is_byte_argument, limits);
    try {
        // Strict parsing: text after the closing brace is an error.
        Json::sax_parse(MessageText::Iterator(text), MessageText::Iterator(), &handler, Json::input_format_t::json, true);
    } catch (const std::exception&) {
        return BridgeDecodeFailure{nullptr, "malformed bridge message"};
    }
    return handler.result();
}

std::variant<BridgeMessage, BridgeDecodeFailure> decode_bridge_message(std::span<const std::string_view> pieces,
                                                                       const ByteArgumentTest& is_byte_argument,
                                                                       const BridgeLimits& limits,
                                                                       ByteListReading byte_lists) {
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    // The size cap is checked before any parsing, and the failure can still name the call when the
    // text starts exactly like {"id":123, .
    if (size > limits.max_message_bytes)
        return BridgeDecodeFailure{pieces.empty() ? Json(nullptr) : leading_call_id(pieces.front()),
                                   "bridge message larger than " + std::to_string(limits.max_message_bytes) +
                                                " bytes"};
    HeldPieces source(pieces);
    return decode_bridge_message(source, size, is_byte_argument, limits, byte_lists);
}

std::variant<BridgeMessage, BridgeDecodeFailure> decode_bridge_message(std::string_view text,
                                                                       const ByteArgumentTest& is_byte_argument,
                                                                       const BridgeLimits& limits) {
    return decode_bridge_message(std::span(&text, 1), is_byte_argument, limits);
}

// Reads an id only in the exact form {"id": followed by 1 to 15 digits and then a comma or brace:
// {"id":42,… gives 42, while a space, sign, quote or 16 digits give null. Fifteen digits stay
// below 10^15, so the loop cannot overflow.
Json leading_call_id(std::string_view text) {
    constexpr std::string_view start = R"({"id":)";
    if (!text.starts_with(start)) return nullptr;
    text.remove_prefix(start.size());
    const size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || digits > 15 || (text[digits] != ',' && text[digits] != '}'))
        return nullptr;
    uint64_t id = 0;
    for (char c : text.substr(0, digits)) id = id * 10 + uint64_t(c - '0');
    return Json(id);
}

std::string dump_for_bridge(const Json& value) {
    try {
        // Compact output with non-ASCII kept as UTF-8; invalid UTF-8 is replaced instead of
        // throwing, and any other exception yields the text null.
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";
    }
}

}  // namespace velmo
