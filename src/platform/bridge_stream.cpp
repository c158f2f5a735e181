/*
 * Runs one bridge message's decode on a detached thread that pulls its text piece by piece from a
 * queue the caller fills. The StreamedDecode handle and that thread share a State: add and end
 * change it under the mutex and wake the thread, whose next() blocks until a piece or the end is
 * there. When the decode returns, the thread either passes the result to a callback already
 * registered through then, or stores it for a later then to deliver. Pieces added after that are
 * dropped.
 */
#include "platform/bridge_stream.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/message_text.h"

namespace velmo {

struct StreamedDecode::State final : PieceSource {
    ByteArgumentTest is_byte_argument;
    size_t size_hint;
    BridgeLimits limits;

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<BridgeText::Piece> waiting;  // added, not yet read
    bool ended = false;
    bool decoded = false;  // no more pieces are read: later ones are dropped
    std::optional<Decoded> result;
    std::function<void(Decoded)> then;

    // Pieces handed to the decode and not yet released, kept here so the views next() returned
    // stay valid; release_oldest lets them go front first.
    std::deque<BridgeText::Piece> reading;  // the decode's thread only

    State(ByteArgumentTest test, size_t hint, BridgeLimits bounds)
        : is_byte_argument(std::move(test)), size_hint(hint), limits(bounds) {}

    std::optional<std::string_view> next() override {
        std::unique_lock lock(mutex);
        // Queued pieces are still read after end was called, so ending never cuts off text that
        // was already added; only an empty queue after the end gives nullopt.
        arrived.wait(lock, [this] { return ended || !waiting.empty(); });
        if (waiting.empty()) return std::nullopt;
        reading.push_back(std::move(waiting.front()));
        waiting.pop_front();
        return reading.back().text;
    }

    void release_oldest() override { reading.pop_front(); }

    void run() {
        pthread_setname_np(pthread_self(), "bridge-decode");
        Decoded decoded_message = decode_bridge_message(*this, size_hint, is_byte_argument, limits);
        reading.clear();
        std::function<void(Decoded)> fn;
        std::deque<BridgeText::Piece> unread;
        {
            std::lock_guard lock(mutex);
            decoded = true;
            unread.swap(waiting);
            // Calling the callback or storing the result is decided under the same lock that
            // then() checks, so the result is delivered exactly once whether then() runs before or
            // after the decode finishes.
            if (then)
                fn = std::move(then);
            else
                result = std::move(decoded_message);
        }
        if (fn) fn(std::move(decoded_message));
    }
};

StreamedDecode::StreamedDecode(ByteArgumentTest is_byte_argument, size_t size_hint, BridgeLimits limits)
    : m_state(std::make_shared<State>(std::move(is_byte_argument), size_hint, limits)) {
    try {
        // The thread holds its own share of the State, so it can keep running after the
        // StreamedDecode is gone; if no thread can start, the error becomes the result at once.
        std::thread([state = m_state] { state->run(); }).detach();
    } catch (const std::system_error& error) {
        std::lock_guard lock(m_state->mutex);
        m_state->decoded = true;
        m_state->result = BridgeDecodeFailure{nullptr, std::string("internal error: ") + error.what()};
    }
}

StreamedDecode::~StreamedDecode() { end(); }

void StreamedDecode::add(BridgeText::Piece piece) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->decoded || m_state->ended) return;
        m_state->waiting.push_back(std::move(piece));
    }
    m_state->arrived.notify_one();
}

void StreamedDecode::end() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ended = true;
    }
    m_state->arrived.notify_one();
}

void StreamedDecode::then(std::function<void(Decoded)> fn) {
    std::optional<Decoded> result;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->result) {
            m_state->then = std::move(fn);
            return;
        }
        result = std::move(m_state->result);
        m_state->result.reset();
    }
    fn(std::move(*result));
}

}  // namespace velmo
