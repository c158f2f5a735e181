#pragma once
// Bytes a page hands over beside a bridge call, as request bodies rather than as text: the page
// opens an upload over the bridge (naming its size), sends the bytes to the application scheme in
// one or more bodies, each naming where in the upload it starts (several may be on their way at
// once, and they may come in any order), then names the upload in the call, which takes them as a
// byte argument. Only the bridge opens uploads, so a frame cannot make one; their number and size
// are bounded.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge_message.h"
#include "platform/result.h"

namespace velmo {

class BridgeUploads {
public:
    explicit BridgeUploads(size_t max_bytes = size_t(100) << 20, size_t max_open = 4)
        : m_max_bytes(max_bytes), m_max_open(max_open) {}

    // A new upload of exactly `size` bytes: the token that names it.
    Result<std::string> open(size_t size);

    // A body of an upload, starting `offset` bytes into it: `read` fills at most `room` bytes at
    // `data` and says how many it wrote, 0 at the end of the body; it is called until then. A body
    // that reaches past the announced size or overlaps one received before drops the upload.
    using Reader = std::function<Result<size_t>(unsigned char* data, size_t room)>;
    Result<void> append(std::string_view token, size_t offset, const Reader& read);

    // The whole upload, which no longer exists afterwards.
    Result<std::vector<unsigned char>> take(std::string_view token);

    // Drops every upload (the page that opened them is gone).
    void clear();

private:
    struct Upload {
        // In room reserved for `size`: as long as the furthest body's end, the gaps zero until
        // their bodies come.
        std::vector<unsigned char> bytes;
        size_t size = 0;
        size_t received = 0;
        std::map<size_t, size_t> bodies;  // start → end of every body received
    };
    size_t m_max_bytes;
    size_t m_max_open;
    std::mutex m_mutex;
    std::map<std::string, Upload, std::less<>> m_uploads;
};

// The call's `uploads` {argument key: token}, taken from `uploads` into the message's byte
// arguments (in place of any such key in `args`). Every named upload is taken, also on failure.
Result<void> attach_uploads(BridgeMessage& message, BridgeUploads& uploads, const ByteArgumentTest& is_byte_argument);

}  // namespace velmo
