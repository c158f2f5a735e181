// Bytes sent beside a bridge call: uploads opened by the bridge, filled by request bodies, bounded,
// and taken by the call that names them as its byte arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "lib/commands/arguments.h"
#include "lib/commands/dispatch.h"
#include "platform/bridge_uploads.h"

namespace velmo {
namespace {

// A body of `text`, read in reads of at most `step` bytes, as a request body is; 0 at its end.
BridgeUploads::Reader body(std::string text, size_t step = 3) {
    auto at = std::make_shared<size_t>(0);
    return [text = std::move(text), step, at](unsigned char* data, size_t room) -> Result<size_t> {
        const size_t count = std::min({step, room, text.size() - *at});
        std::memcpy(data, text.data() + *at, count);
        *at += count;
        return count;
    };
}

std::vector<unsigned char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

BridgeMessage decoded(std::string_view text) {
    auto result = decode_bridge_message(text, is_byte_argument);
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&result)) ADD_FAILURE() << failure->text;
    return std::get_if<BridgeMessage>(&result) ? std::get<BridgeMessage>(std::move(result)) : BridgeMessage{};
}

TEST(BridgeUploads, BodiesFillTheUploadWhereTheyStartInAnyOrderAndTheCallTakesItOnce) {
    BridgeUploads uploads;
    auto token = uploads.open(10);
    ASSERT_TRUE(token);
    EXPECT_EQ(token.value().size(), 32u);
    ASSERT_TRUE(uploads.append(token.value(), 6, body("efg")));  // the last body first
    ASSERT_TRUE(uploads.append(token.value(), 0, body(std::string("\x00\x01\xff", 3), 1)));
    ASSERT_TRUE(uploads.append(token.value(), 9, body("")));
    EXPECT_EQ(uploads.take(token.value()).error().text, "upload shorter than announced");

    token = uploads.open(10);
    ASSERT_TRUE(token);
    ASSERT_TRUE(uploads.append(token.value(), 6, body("efgh")));
    ASSERT_TRUE(uploads.append(token.value(), 0, body(std::string("\x00\x01\xff", 3), 1)));
    ASSERT_TRUE(uploads.append(token.value(), 3, body("bcd")));
    auto taken = uploads.take(token.value());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken.value(), bytes_of(std::string("\x00\x01\xff" "bcdefgh", 10)));
    EXPECT_EQ(uploads.take(token.value()).error().text, "no such upload");

    auto empty = uploads.open(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(uploads.take(empty.value()).value(), std::vector<unsigned char>{});
}

TEST(BridgeUploads, SizesAndCountsAreBoundedAndABodyMustFitWhereItStarts) {
    BridgeUploads uploads(8, 2);
    EXPECT_EQ(uploads.open(9).error().text, "upload larger than 8 bytes");
    auto first = uploads.open(4), second = uploads.open(8);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(uploads.open(1).error().text, "too many uploads at once");
    EXPECT_EQ(uploads.append("unknown", 0, body("a")).error().text, "no such upload");

    // Too long, or overlapping a body before: the upload is dropped.
    struct Case {
        const char* name;
        size_t size;
        std::vector<std::pair<size_t, std::string>> bodies;  // the last one is refused
        std::string error;
    };
    const Case refused[] = {
        {"longer than the upload", 4, {{0, "abcde"}}, "upload longer than announced"},
        {"past the end after one that fits", 4, {{0, "ab"}, {2, "cde"}}, "upload longer than announced"},
        {"starting past the end", 4, {{5, ""}}, "upload longer than announced"},
        {"into the body after it", 8, {{4, "efgh"}, {0, "abcde"}}, "upload bodies overlap"},
        {"into the body before it", 8, {{0, "abcd"}, {3, "x"}}, "upload bodies overlap"},
        {"over a body inside it", 8, {{2, "c"}, {0, "abcd"}}, "upload bodies overlap"},
        {"the same body again", 8, {{2, "cd"}, {2, "cd"}}, "upload bodies overlap"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        BridgeUploads one(8, 1);
        auto token = one.open(c.size);
        ASSERT_TRUE(token);
        for (size_t i = 0; i + 1 < c.bodies.size(); ++i) ASSERT_TRUE(one.append(token.value(), c.bodies[i].first, body(c.bodies[i].second)));
        EXPECT_EQ(one.append(token.value(), c.bodies.back().first, body(c.bodies.back().second)).error().text, c.error);
        EXPECT_EQ(one.take(token.value()).error().text, "no such upload");
    }
    // Too short when taken.
    ASSERT_TRUE(uploads.append(second.value(), 0, body("abc")));
    EXPECT_EQ(uploads.take(second.value()).error().text, "upload shorter than announced");
    // A failed read drops it too.
    auto third = uploads.open(2);
    ASSERT_TRUE(third);
    EXPECT_EQ(uploads.append(third.value(), 0, [](unsigned char*, size_t) -> Result<size_t> { return make_error("gone"); })
                  .error()
                  .text,
              "gone");
    EXPECT_EQ(uploads.take(third.value()).error().text, "no such upload");
    auto fourth = uploads.open(1);
    ASSERT_TRUE(fourth);
    uploads.clear();
    EXPECT_EQ(uploads.take(fourth.value()).error().text, "no such upload");
}

TEST(BridgeUploads, TheCallTakesNamedUploadsAsItsByteArguments) {
    BridgeUploads uploads;
    auto token = uploads.open(3);
    ASSERT_TRUE(token && uploads.append(token.value(), 0, body("xyz")));
    // The upload takes the place of any `bytes` in the arguments.
    BridgeMessage message = decoded(R"({"id":4,"cmd":"save_downloaded_file","args":{"fileName":"a","bytes":"no"},)"
                                    R"("uploads":{"bytes":")" + token.value() + R"("}})");
    ASSERT_TRUE(attach_uploads(message, uploads, is_byte_argument));
    EXPECT_EQ(*message.args, Json::parse(R"({"fileName":"a"})"));
    CommandCall call{message.cmd, message.args, {}, {}, ReplyChannel(message.id, nullptr), std::move(message.byte_args)};
    auto taken = take_byte_list_argument(call, "bytes");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken.value(), bytes_of("xyz"));
    EXPECT_EQ(uploads.take(token.value()).error().text, "no such upload");

    // A message without uploads is left as it is.
    BridgeMessage plain = decoded(R"({"id":5,"cmd":"save_downloaded_file","args":{"fileName":"a","bytes":[1,2]}})");
    ASSERT_TRUE(attach_uploads(plain, uploads, is_byte_argument));
    EXPECT_EQ(plain.byte_args["bytes"].bytes, (std::vector<unsigned char>{1, 2}));
}

TEST(BridgeUploads, UploadsThatTheCallCannotTakeAreRefusedAndDropped) {
    struct Case {
        const char* name;
        std::string cmd_and_uploads;  // with TOKEN standing for a complete upload's token
        std::string error;
        bool dropped = true;  // the named upload is gone afterwards
    };
    const Case cases[] = {
        {"a key that takes no bytes", R"("cmd":"save_downloaded_file","uploads":{"fileName":"TOKEN"})",
         "argument `fileName` of `save_downloaded_file` takes no bytes"},
        {"a command that takes no bytes", R"("cmd":"open_path","uploads":{"bytes":"TOKEN"})",
         "argument `bytes` of `open_path` takes no bytes"},
        {"an unknown upload beside a good one", R"("cmd":"save_downloaded_file","uploads":{"a":"nope","bytes":"TOKEN"})",
         "argument `a` of `save_downloaded_file`: no such upload"},
        {"uploads that are no object", R"("cmd":"save_downloaded_file","uploads":["TOKEN"])", "malformed bridge message",
         false},
        {"a token that is no text", R"("cmd":"save_downloaded_file","uploads":{"x":1,"bytes":"TOKEN"})",
         "malformed bridge message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeUploads uploads;
        auto token = uploads.open(1);
        ASSERT_TRUE(token && uploads.append(token.value(), 0, body("x")));
        std::string text = R"({"id":1,"args":{},)" + c.cmd_and_uploads + "}";
        text.replace(text.find("TOKEN"), 5, token.value());
        BridgeMessage message = decoded(text);
        auto attached = attach_uploads(message, uploads, is_byte_argument);
        ASSERT_FALSE(attached);
        EXPECT_EQ(attached.error().text, c.error);
        EXPECT_TRUE(message.byte_args.empty());
        EXPECT_EQ(!uploads.take(token.value()), c.dropped);
    }
}

}  // namespace
}  // namespace velmo
