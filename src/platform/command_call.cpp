/*
 * Copies of a ReplyChannel share one record of the call's id and sink, so the first reply from any
 * copy is the one sent.
 */
#include "platform/command_call.h"

#include <mutex>

namespace velmo {

struct ReplyChannel::Shared {
    std::mutex mutex;
    bool replied = false;
    Json id;
    Sink sink;
};

ReplyChannel::ReplyChannel(Json id, Sink sink) : m_shared(std::make_shared<Shared>()) {
    m_shared->id = std::move(id);
    m_shared->sink = std::move(sink);
}

void ReplyChannel::reply(Result<Json> result) {
    {
        std::lock_guard lock(m_shared->mutex);
        // The flag is set under the lock and the message built after it, so the sink runs outside
        // the lock and at most once.
        if (m_shared->replied) return;
        m_shared->replied = true;
    }
    Json message = {{"id", m_shared->id}, {"ok", result.ok()}};
    if (result.ok())
        message["value"] = std::move(result.value());
    else
        message["error"] = result.error().text;
    if (m_shared->sink) m_shared->sink(message);
}

bool ReplyChannel::replied() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->replied;
}

}  // namespace velmo
