// Decoding bridge messages in one streaming pass: limits checked while parsing, byte lists decoded
// straight into byte buffers, and the arguments the commands then read from the call.
#include <gtest/gtest.h>

#include <future>

#include "fakes/test_support.h"
#include "lib/commands/arguments.h"
#include "lib/commands/dispatch.h"
#include "platform/bridge_message.h"
#include "platform/bridge_parts.h"
#include "platform/bridge_stream.h"
#include "platform/utf8.h"

namespace velmo {
namespace {

// is_byte_argument decides which arguments are read as byte lists. The default limits apply unless
// others are given.
std::variant<BridgeMessage, BridgeDecodeFailure> decode(std::string_view text, const BridgeLimits& limits = {}) {
    return decode_bridge_message(text, is_byte_argument, limits);
}

BridgeMessage decoded(std::string_view text) {
    auto result = decode(text);
    // A failure is reported but an empty message is still returned, so the test goes on to its
    // later checks.
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&result)) ADD_FAILURE() << failure->text << " for " << text;
    return std::get_if<BridgeMessage>(&result) ? std::get<BridgeMessage>(std::move(result)) : BridgeMessage{};
}

BridgeDecodeFailure refused(std::string_view text, const BridgeLimits& limits = {}) {
    auto result = decode(text, limits);
    EXPECT_TRUE(std::holds_alternative<BridgeDecodeFailure>(result)) << text.substr(0, 200);
    return std::get_if<BridgeDecodeFailure>(&result) ? std::get<BridgeDecodeFailure>(result) : BridgeDecodeFailure{};
}

// Each level adds one bracket on each side. For example, nested(3) is [[[0]]].
std::string nested(size_t levels, std::string_view inner = "0") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// The call the shell builds from a decoded message.
CommandCall call_of(BridgeMessage message) {
    // The byte lists travel beside the JSON arguments, and the caller info is left empty.
    return CommandCall{std::move(message.cmd), std::move(message.args), std::move(message.raw_payload), {},
                       ReplyChannel(message.id, nullptr), std::move(message.byte_args)};
}

TEST(BridgeMessage, DecodesThePagesSaveCallWithTheBytesAsAByteBuffer) {
    auto message = decoded(
        R"({"id":7,"cmd":"save_downloaded_file","args":{"fileName":"a.bin","bytes":[0,1,127,128,255],"downloadDir":null}})");
    EXPECT_EQ(message.id, Json(7));
    EXPECT_EQ(message.cmd, "save_downloaded_file");
    // Only bytes leaves the JSON arguments; a null member such as downloadDir stays.
    EXPECT_EQ(*message.args, Json::parse(R"({"fileName":"a.bin","downloadDir":null})"));
    ASSERT_EQ(message.byte_args.count("bytes"), 1u);
    EXPECT_EQ(message.byte_args["bytes"].bytes, (std::vector<unsigned char>{0, 1, 127, 128, 255}));

    // The command takes the buffer itself, not a copy of it.
    CommandCall call = call_of(std::move(message));
    // The pointer is taken before the argument is taken. If it is equal afterwards, the vector was
    // moved out, not copied.
    const unsigned char* buffer = call.byte_args["bytes"].bytes.data();
    auto bytes = take_byte_list_argument(call, "bytes");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value().data(), buffer);
}

TEST(BridgeMessage, OtherCommandsKeepTheirArgumentsAsJson) {
    // For store|set, a member named bytes stays plain JSON, which shows that byte lists depend on
    // the command. The id may be a string.
    auto message = decoded(R"({"id":"x","cmd":"store|set","args":{"key":"k","bytes":[1,2],"value":{"a":[1,{"b":null}]}}})");
    EXPECT_EQ(message.id, Json("x"));
    EXPECT_TRUE(message.byte_args.empty());
    EXPECT_EQ(*message.args, Json::parse(R"({"key":"k","bytes":[1,2],"value":{"a":[1,{"b":null}]}})"));
}

struct BadByte {
    const char* element;
    const char* reason;
};

class BridgeByteList : public ::testing::TestWithParam<BadByte> {};

// The same rejection as for bytes decoded from a JSON tree, naming the first bad element.
TEST_P(BridgeByteList, RefusesElementsThatAreNotBytes) {
    // The list is [5, bad, 7, 300]. Only the element at index 1 is reported, even though 300 is
    // also out of range, because the first bad element is named.
    const std::string text = std::string(R"({"id":1,"cmd":"save_downloaded_file","args":{"fileName":"a","bytes":[5,)") +
                             GetParam().element + R"(,7,300]}})";
    CommandCall call = call_of(decoded(text));
    ASSERT_EQ(call.byte_args.count("bytes"), 1u);
    auto bytes = take_byte_list_argument(call, "bytes");
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.error().text.find(GetParam().reason), std::string::npos) << bytes.error().text;
    EXPECT_NE(bytes.error().text.find("at index 1"), std::string::npos) << bytes.error().text;

    // A tree-decoded list gives the same text.
    auto tree = fakes::make_call("save_downloaded_file", Json::parse(text)["args"]);
    auto from_tree = decode_call_argument<std::vector<unsigned char>>(tree.call, "bytes");
    ASSERT_FALSE(from_tree);
    EXPECT_EQ(from_tree.error().text, bytes.error().text);
}

INSTANTIATE_TEST_SUITE_P(Table, BridgeByteList,
                         ::testing::Values(BadByte{"256", "invalid value: 256"}, BadByte{"-1", "invalid value: -1"},
                                           BadByte{"1.5", "a floating-point number (1.5)"},
                                           BadByte{"1.0", "a floating-point number (1.0)"},
                                           BadByte{"1e2", "a floating-point number (100.0)"},
                                           BadByte{"18446744073709551616", "a floating-point number"},
                                           BadByte{R"("1")", "invalid type: a string"},
                                           BadByte{"true", "a boolean (true)"}, BadByte{"null", "invalid type: null"},
                                           BadByte{"[1]", "invalid type: an array"},
                                           BadByte{R"({"a":[[1]]})", "invalid type: an object"}));

// What a decode gave, as one value to compare.
Json summary(const std::variant<BridgeMessage, BridgeDecodeFailure>& result) {
    // A failure is summarised with the id it kept, so a comparison also checks that the right call
    // is answered.
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&result)) return {{"failure", failure->text}, {"id", failure->id}};
    const auto& message = std::get<BridgeMessage>(result);
    Json lists = Json::object();
    for (const auto& [key, list] : message.byte_args)
        lists[key] = {{"bytes", list.bytes}, {"invalid", list.first_invalid ? Json{list.first_invalid->first, list.first_invalid->second} : Json()}};
    // Missing args show as "none", so an absent argument object cannot compare equal to an empty
    // one.
    return {{"id", message.id}, {"cmd", message.cmd}, {"args", message.args ? *message.args : Json("none")},
            {"raw", message.raw_payload}, {"lists", lists}};
}

// Cuts `text` into pieces of `size` characters.
std::vector<std::string_view> cut(std::string_view text, size_t size) {
    std::vector<std::string_view> pieces;
    // The last piece may be shorter. For example, 10 characters cut by 3 give 3, 3, 3 and 1.
    for (size_t at = 0; at < text.size(); at += size) pieces.push_back(text.substr(at, size));
    return pieces;
}

class BridgeByteListReading : public ::testing::TestWithParam<const char*> {};

// Byte lists read straight from the text decode as the JSON parser reads them, good or bad,
// however the text was cut into pieces.
TEST_P(BridgeByteListReading, MatchesTheParser) {
    const std::string text = std::string(R"({"id":3,"cmd":"save_downloaded_file","args":{"fileName":"a","bytes":)") +
                             GetParam() + R"(,"downloadDir":null}})";
    const std::string_view whole = text;
    // The reference is the whole text in one piece, read through the JSON parser instead of the
    // direct byte-list reader.
    const Json expected = summary(decode_bridge_message(std::span(&whole, 1), is_byte_argument, {},
                                                        ByteListReading::ThroughParser));
    // Cutting into 1, 2, 3, 5 and 64 characters splits numbers, keys and brackets across pieces at
    // every offset.
    for (size_t size : {text.size(), size_t(1), size_t(2), size_t(3), size_t(5), size_t(64)}) {
        const auto pieces = cut(text, size);
        EXPECT_EQ(summary(decode_bridge_message(pieces, is_byte_argument)), expected) << "pieces of " << size;
    }
    // As a raw payload too.
    const std::string raw = std::string(R"({"id":3,"cmd":"open_path","args":)") + GetParam() + "}";
    // For open_path the same list is the whole args value, so it goes through the raw-payload
    // path.
    const std::string_view raw_whole = raw;
    EXPECT_EQ(summary(decode_bridge_message(cut(raw, 2), is_byte_argument)),
              summary(decode_bridge_message(std::span(&raw_whole, 1), is_byte_argument, {}, ByteListReading::ThroughParser)));
}

// The table mixes valid lists with lists that are out of range, have leading zeros, have signs,
// are fractional, contain spaces, are nested, contain strings, are cut off, or have extra text
// after them.
INSTANTIATE_TEST_SUITE_P(Table, BridgeByteListReading,
                         ::testing::Values("[]", "[0]", "[255]", "[0,9,10,99,100,199,200,249,250,255]", "[256]",
                                           "[1,256,2]", "[1,2555]", "[1,2,]", "[,1]", "[01]", "[1,01]", "[1,-1]",
                                           "[1,2.5]", "[1,2e1]", "[1 ,2]", "[1, 2]", "[ 1,2]", "[1,2 ]", "[1,[2],3]",
                                           R"([1,"2,3",4])", "[1,true]", "[1,2", "[1,2]]", "[1,2}", "[1,,2]", "[1,2]x",
                                           "[1,2 3]", "[12a]"));

TEST(BridgeMessage, LastDuplicateKeyWinsAsInThePage) {
    auto message = decoded(
        R"({"id":1,"cmd":"x","id":2,"cmd":"save_downloaded_file","args":{"bytes":[1],"fileName":"a","bytes":[2,3]}})");
    // cmd is also taken from its last occurrence, so the bytes list is recognised once the final
    // command is save_downloaded_file.
    EXPECT_EQ(message.id, Json(2));
    EXPECT_EQ(message.byte_args["bytes"].bytes, (std::vector<unsigned char>{2, 3}));

    // A later ordinary value replaces a byte list, and the other way round.
    auto replaced = decoded(R"({"id":1,"cmd":"save_downloaded_file","args":{"bytes":[1],"bytes":"no"}})");
    EXPECT_TRUE(replaced.byte_args.empty());
    EXPECT_EQ((*replaced.args)["bytes"], Json("no"));
    auto back = decoded(R"({"id":1,"cmd":"save_downloaded_file","args":{"bytes":"no","bytes":[9]}})");
    EXPECT_FALSE(back.args->contains("bytes"));
    EXPECT_EQ(back.byte_args["bytes"].bytes, std::vector<unsigned char>{9});

    // A second args object replaces the first entirely, dropping the byte list read from the
    // earlier one.
    auto second_args = decoded(R"({"id":1,"cmd":"save_downloaded_file","args":{"bytes":[1]},"args":{"fileName":"b"}})");
    EXPECT_TRUE(second_args.byte_args.empty());
    EXPECT_EQ(*second_args.args, Json::parse(R"({"fileName":"b"})"));
}

TEST(BridgeMessage, BytesBeforeTheCommandNameStayJsonAndDecodeAlike) {
    // The decoder reads args before it knows the command, so bytes stays JSON.
    // take_byte_list_argument falls back to the JSON and gives the same result.
    CommandCall call = call_of(decoded(R"({"args":{"fileName":"a","bytes":[4,5]},"id":1,"cmd":"save_downloaded_file"})"));
    EXPECT_TRUE(call.byte_args.empty());
    auto bytes = take_byte_list_argument(call, "bytes");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value(), (std::vector<unsigned char>{4, 5}));
}

TEST(BridgeMessage, ArgumentShapes) {
    // An array args becomes the raw payload with no JSON arguments. Missing or null args become an
    // empty object, while a string args yields no arguments at all.
    auto raw = decoded(R"({"id":1,"cmd":"open_path","args":[1,2,3]})");
    EXPECT_FALSE(raw.args);
    EXPECT_EQ(raw.raw_payload, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(*decoded(R"({"id":1,"cmd":"open_path"})").args, Json::object());
    EXPECT_EQ(*decoded(R"({"id":1,"cmd":"open_path","args":null})").args, Json::object());
    EXPECT_FALSE(decoded(R"({"id":1,"cmd":"open_path","args":"text"})").args);
    // Unknown members are skipped, whatever they hold.
    EXPECT_EQ(decoded(R"({"x":[{"y":[1]}],"id":1,"cmd":"a","z":{"q":2}})").cmd, "a");
}

TEST(BridgeMessage, MalformedMessagesAreRefused) {
    // The cases are empty text, non-JSON, non-objects, a missing or non-string cmd, trailing text,
    // an unterminated object, and invalid UTF-8 in cmd or in an argument string. All of them give
    // the same text.
    const char* cases[] = {"", "not json", "[1,2]", "5", R"({"id":1})", R"({"id":1,"cmd":5})",
                           R"({"id":1,"cmd":["a"]})", R"({"id":1,"cmd":"a"} trailing)", R"({"id":1,"cmd":"a")",
                           "{\"id\":1,\"cmd\":\"a\xff\"}", "{\"id\":1,\"cmd\":\"a\",\"args\":{\"k\":\"\xc3\x28\"}}"};
    for (const char* text : cases) EXPECT_EQ(refused(text).text, "malformed bridge message") << text;
    // The id decoded before the fault is kept, so the page's call is answered.
    EXPECT_EQ(refused(R"({"id":9,"cmd":"a","args":{)").id, Json(9));
}

TEST(BridgeMessage, NestingIsBoundedBeforeAnyTreeIsBuilt) {
    BridgeLimits limits;
    // The message object, `args` and the value: three levels before the value's own.
    const size_t inside_value = limits.max_depth - 3;
    auto at_limit = decoded(R"({"id":1,"cmd":"store|set","args":{"value":)" + nested(inside_value) + "}}");
    EXPECT_EQ((*at_limit.args)["value"].dump().size(), 2 * inside_value + 1);

    // Sixty thousand levels are refused from the depth count alone, and id 4, read earlier, is
    // kept.
    const auto deep_value = refused(R"({"id":4,"cmd":"store|set","args":{"key":"k","value":)" + nested(60000) + "}}");
    EXPECT_NE(deep_value.text.find("nested deeper than 64"), std::string::npos) << deep_value.text;
    EXPECT_EQ(deep_value.id, Json(4));

    const auto deep_id = refused(R"({"id":)" + nested(60000) + R"(,"cmd":"get_app_version"})");
    EXPECT_NE(deep_id.text.find("nested deeper"), std::string::npos);
    EXPECT_EQ(deep_id.id, Json(nullptr));  // an id cut short names no call
    // Depth is counted inside a byte argument and inside skipped unknown members too, so neither
    // can bypass the limit.
    EXPECT_NE(refused(R"({"id":1,"cmd":"save_downloaded_file","args":{"bytes":)" + nested(5000) + "}}").text.find(
                  "nested deeper"),
              std::string::npos);
    EXPECT_NE(refused(R"({"id":1,"cmd":"a","skipped":)" + nested(5000) + "}").text.find("nested deeper"),
              std::string::npos);
}

TEST(BridgeMessage, SizeAndValueCountAreBounded) {
    // The limits are deliberately small: 100 bytes and 10 JSON values, with the usual depth.
    BridgeLimits limits{.max_message_bytes = 100, .max_depth = 64, .max_tree_values = 10};
    EXPECT_NE(refused(std::string(R"({"id":1,"cmd":"a","args":{"k":")") + std::string(200, 'x') + "\"}}", limits)
                  .text.find("larger than 100 bytes"),
              std::string::npos);
    EXPECT_NE(refused(R"({"id":1,"cmd":"a","args":{"k":[1,2,3,4,5,6,7,8,9,10,11]}})", limits).text.find("more than 10"),
              std::string::npos);
    // A byte list is not counted as JSON values.
    auto message = decode_bridge_message(R"({"id":1,"cmd":"save_downloaded_file","args":{"bytes":[1,2,3,4,5,6,7,8,9,10,11,12]}})",
                                         is_byte_argument, limits);
    EXPECT_TRUE(std::holds_alternative<BridgeMessage>(message));
}

TEST(BridgeMessage, TextLeavingTheNativeSideIsAlwaysUtf8) {
    // \xe9 is a Latin-1 é, which is invalid UTF-8. It must leave as U+FFFD, encoded as EF BF BD.
    Json reply = {{"id", 1}, {"ok", true}, {"value", {{"path", "/home/u/T\xe9l\xe9" "chargements/a.pdf"}}}};
    const std::string text = dump_for_bridge(reply);
    EXPECT_TRUE(is_valid_utf8(text));
    EXPECT_NE(text.find("T\xef\xbf\xbdl\xef\xbf\xbd" "chargements"), std::string::npos) << text;
}

// A part as the web view hands it over, owning its text.
BridgeText::Piece part(std::string_view text) {
    // The aliasing shared_ptr shares ownership of the string while pointing at its characters, so
    // the piece keeps its text alive.
    auto owner = std::make_shared<const std::string>(text);
    return {std::shared_ptr<const char>(owner, owner->data()), *owner};
}

// Waits for a streamed decode's result.
StreamedDecode::Decoded result_of(StreamedDecode& decode) {
    // then may call back on another thread, and get blocks until the callback has set the result.
    std::promise<StreamedDecode::Decoded> promise;
    auto future = promise.get_future();
    decode.then([&](StreamedDecode::Decoded decoded) { promise.set_value(std::move(decoded)); });
    return future.get();
}

TEST(BridgeParts, DecodesTransfersKeptApartAsTheirPartsCome) {
    BridgeParts parts(is_byte_argument);
    EXPECT_FALSE(BridgeParts::is_part(R"({"id":1})"));
    const std::string save = R"({"id":1,"cmd":"save_downloaded_file","args":{"fileName":"a","bytes":[1,22,255],"downloadDir":null}})";
    const std::string other = R"({"id":2,"cmd":"get_app_version"})";
    // A part header reads \x01, then the transfer, whether more parts follow (1 or 0), the whole
    // length and the part index, then a newline and the text.
    auto header = [](int transfer, bool more, const std::string& whole, int index) {
        return "\x01" + std::to_string(transfer) + (more ? ":1:" : ":0:") + std::to_string(whole.size()) + ":" +
               std::to_string(index) + "\n";
    };
    // Parts cut inside numbers, keys and the byte list; another transfer in between.
    EXPECT_FALSE(parts.accept(part(header(7, true, save, 0) + save.substr(0, 70))).decode);
    EXPECT_FALSE(parts.accept(part(header(8, true, other, 0) + other.substr(0, 9))).decode);
    EXPECT_FALSE(parts.accept(part(header(7, true, save, 1) + save.substr(70, 3))).decode);
    auto saved = parts.accept(part(header(7, false, save, 2) + save.substr(73)));
    ASSERT_TRUE(saved.decode);
    EXPECT_FALSE(saved.error);
    EXPECT_EQ(summary(result_of(*saved.decode)), summary(decode(save)));
    auto second = parts.accept(part(header(8, false, other, 1) + other.substr(9)));
    ASSERT_TRUE(second.decode);
    EXPECT_EQ(summary(result_of(*second.decode)), summary(decode(other)));
}

TEST(BridgeParts, AFaultyMessageInPartsIsRefusedAsInOnePiece) {
    BridgeParts parts(is_byte_argument);
    const std::string deep = R"({"id":5,"cmd":"store|set","args":{"value":)" + nested(5000) + "}}";
    const std::string size = ":" + std::to_string(deep.size()) + ":";
    // The message is 10045 characters, so ten full parts of 1000 go out here, with indexes 0 to 9.
    // The last part, index 10, carries the remaining 45.
    for (size_t at = 0; at + 1000 < deep.size(); at += 1000)
        EXPECT_FALSE(parts.accept(part("\x01" "3:1" + size + std::to_string(at / 1000) + "\n" + deep.substr(at, 1000))).decode);
    auto last = parts.accept(part("\x01" "3:0" + size + std::to_string(deep.size() / 1000) + "\n" + deep.substr(deep.size() / 1000 * 1000)));
    ASSERT_TRUE(last.decode);
    EXPECT_EQ(summary(result_of(*last.decode)), summary(decode(deep)));
    // This makes sure both sides of the comparison above are the depth refusal, not two successes.
    EXPECT_NE(summary(decode(deep))["failure"].get<std::string>().find("nested deeper"), std::string::npos);
}

TEST(BridgeParts, ARefusedTransferIsAnsweredWithTheIdItsFirstPartNamed) {
    // The limits are 16 bytes and one open transfer at a time.
    BridgeParts parts(is_byte_argument, {.max_message_bytes = 16}, 1);
    // Said to be longer than the limit: refused at its first part.
    auto said = parts.accept(part("\x01" "1:1:17:0\n" R"({"id":41,"cmd")"));
    // A stated length of 17 is refused at once. The id comes from the start of the first part.
    EXPECT_NE(said.error->find("larger than 16 bytes"), std::string::npos);
    EXPECT_EQ(said.id, Json(41));
    // Grown past the limit: refused at the part that grew it.
    EXPECT_FALSE(parts.accept(part("\x01" "2:1:16:0\n" R"({"id":42,)")).error);
    // The two parts hold 9 characters each, so 18 in total is over 16 even though the stated
    // length was 16.
    auto grown = parts.accept(part("\x01" "2:1:16:1\n" R"("cmd":"x")"));
    EXPECT_TRUE(grown.error);
    EXPECT_EQ(grown.id, Json(42));
    // One transfer too many.
    EXPECT_FALSE(parts.accept(part("\x01" "3:1:9:0\n{\"id\":43}")).error);
    // Transfer 2 was dropped, so transfer 3 is the one open, and a fourth concurrent transfer is
    // refused.
    auto many = parts.accept(part("\x01" "4:1:9:0\n{\"id\":44}"));
    EXPECT_TRUE(many.error);
    EXPECT_EQ(many.id, Json(44));
}

TEST(BridgeMessage, LeadingCallIdReadsOnlyAWholeNumberAtTheStart) {
    // The id counts only when it is the first member and is made of at most 15 digits directly
    // followed by , or }. Anything else gives null.
    const std::pair<const char*, Json> cases[] = {
        {R"({"id":7,"cmd":"x"})", Json(7)}, {R"({"id":123456789012345})", Json(123456789012345)},
        {R"({"id":7)", nullptr},             {R"({"id":"7","cmd":"x"})", nullptr},
        {R"({"cmd":"x","id":7})", nullptr},  {R"({"id":1234567890123456,})", nullptr},
        {R"({"id":,})", nullptr},            {R"({"id":7x})", nullptr},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(leading_call_id(text), id) << text;
}

TEST(BridgeParts, RefusesMalformedPartsAndOversizedTransfers) {
    BridgeParts parts(is_byte_argument, {.max_message_bytes = 10}, 2);
    // These headers are missing a field, use a non-numeric transfer, use 2 as the more flag, lack
    // the newline, have an empty transfer, carry an extra field, or have an empty index.
    for (const char* text : {"\x01" "7:1:2\nab", "\x01" "x:1:2:0\nab", "\x01" "7:2:2:0\nab", "\x01" "7:1:2:0ab",
                             "\x01" ":1:2:0\nab", "\x01" "7:1:2:0:0\nab", "\x01" "7:1:2:\nab"})
        EXPECT_EQ(parts.accept(part(text)).error, std::optional<std::string>("malformed bridge message part")) << text;
    // A transfer that grows beyond its stated length, past the limit.
    EXPECT_FALSE(parts.accept(part("\x01" "1:1:10:0\n123456")).error);
    EXPECT_NE(parts.accept(part("\x01" "1:1:10:1\n123456")).error->find("larger than 10 bytes"), std::string::npos);
    // The refused transfer is gone: a part of it still on its way starts none, a first part starts afresh.
    EXPECT_EQ(parts.accept(part("\x01" "1:0:20:2\nab")).error, std::optional<std::string>("malformed bridge message part"));
    // A part with index 0 starts a new transfer. Its text is a well-formed part, but the message
    // inside it is refused because it is not an object.
    auto afresh = parts.accept(part("\x01" "1:0:5:0\n[1,2]"));
    ASSERT_TRUE(afresh.decode);
    EXPECT_EQ(summary(result_of(*afresh.decode))["failure"], "malformed bridge message");
    // Parts out of order drop their transfer.
    EXPECT_FALSE(parts.accept(part("\x01" "5:1:4:0\nab")).error);
    // Index 2 arriving after index 0 drops transfer 5, so the late index 1 finds no transfer and
    // is an error too.
    EXPECT_TRUE(parts.accept(part("\x01" "5:0:4:2\ncd")).error);
    EXPECT_TRUE(parts.accept(part("\x01" "5:0:4:1\ncd")).error);
    EXPECT_FALSE(parts.accept(part("\x01" "2:1:2:0\na")).error);
    EXPECT_FALSE(parts.accept(part("\x01" "3:1:2:0\na")).error);
    EXPECT_TRUE(parts.accept(part("\x01" "4:1:2:0\na")).error);  // at most two at once
}

TEST(Utf8, Validation) {
    // Besides valid text, the cases cover overlong encodings, a surrogate, a code point above
    // U+10FFFF, a cut-off sequence, a lone continuation byte and a five-byte form.
    const std::pair<std::string, bool> cases[] = {
        {"", true}, {"ascii", true}, {"下载", true}, {"\xf0\x9f\x98\x80", true}, {"T\xe9l\xe9", false},
        {"\xc0\xaf", false}, {"\xe0\x80\xaf", false}, {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false},
        {"\xe4\xb8", false}, {"\x80", false}, {"\xf8\x88\x80\x80\x80", false}};
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(Utf8, ReplacementKeepsWhatIsWellFormed) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"下载 ok", "下载 ok"}, {"T\xe9l\xe9", "T\uFFFDl\uFFFD"}, {"\xe4\xb8", "\uFFFD\uFFFD"},
        {"a\xed\xa0\x80" "b", "a\uFFFD\uFFFD\uFFFD" "b"}, {"\xf0\x9f\x98\x80\xff", "\xf0\x9f\x98\x80\uFFFD"}};
    for (const auto& [text, replaced] : cases) {
        EXPECT_EQ(replace_invalid_utf8(text), replaced) << testing::PrintToString(text);
        EXPECT_TRUE(is_valid_utf8(replace_invalid_utf8(text)));
    }
}

}  // namespace
}  // namespace velmo
