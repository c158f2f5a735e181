#pragma once
// A bridge message decoded on a thread of its own while its parts are still arriving: its text is
// read once, part by part, each part let go once read, and the decode is done about when the last
// part has come.
#include <functional>
#include <memory>
#include <variant>

#include "platform/bridge_message.h"
#include "platform/bridge_text.h"

namespace velmo {

class StreamedDecode {
public:
    using Decoded = std::variant<BridgeMessage, BridgeDecodeFailure>;

    // `size_hint`: about the size the text will have. Its total size is bounded by the caller.
    StreamedDecode(ByteArgumentTest is_byte_argument, size_t size_hint, BridgeLimits limits = {});
    // Ends the text where it is, if it was not ended: the decode finishes unwanted.
    ~StreamedDecode();
    StreamedDecode(const StreamedDecode&) = delete;
    StreamedDecode& operator=(const StreamedDecode&) = delete;

    // The text's next piece, then its end. Safe from any thread, never waits for the decode.
    void add(BridgeText::Piece piece);
    void end();

    // Calls `fn` once with the result: at once if it is there, else on the decode's thread.
    void then(std::function<void(Decoded)> fn);

private:
    struct State;
    std::shared_ptr<State> m_state;  // shared with the thread, which may outlive this object
};

}  // namespace velmo
