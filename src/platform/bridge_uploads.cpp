/*
 * Keeps byte uploads in a mutex-guarded map keyed by random tokens. open reserves room for the
 * announced size, append reads each body straight into that room at its offset and records its
 * range, and take hands the bytes over once those ranges add up to the size. A failure inside
 * append drops the whole upload. attach_uploads moves the uploads named in a message's `uploads`
 * object into its byte arguments, taking every named token even when one of them fails.
 */
#include "platform/bridge_uploads.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <utility>

namespace velmo {

namespace {

// Four draws of eight hex digits each, lowest nibble first: a token of 32 characters.
std::string new_token() {
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        unsigned value = random();
        for (int j = 0; j < 8; ++j, value >>= 4) token += digits[value & 15];
    }
    return token;
}

// Large uploads are taken in huge pages where the system allows them: a fresh small page costs a
// fault each, which for tens of megabytes takes longer than copying the bytes.
void advise_huge_pages(unsigned char* data, size_t size) {
    // Only whole 2 MiB blocks inside the buffer are advised: begin rounds the start up and end
    // rounds the end down. A buffer at 1 MiB of 5 MiB gives begin 2 MiB and end 6 MiB, two blocks;
    // the advice's outcome is ignored.
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

Result<std::string> BridgeUploads::open(size_t size) {
    if (size > m_max_bytes) return make_error("upload larger than " + std::to_string(m_max_bytes) + " bytes");
    std::lock_guard lock(m_mutex);
    if (m_uploads.size() >= m_max_open) return make_error("too many uploads at once");
    std::string token = new_token();
    Upload& upload = m_uploads[token];
    upload.bytes.reserve(size);  // address space only: the pages are touched as the bytes come
    advise_huge_pages(upload.bytes.data(), size);
    upload.size = size;
    return token;
}

Result<void> BridgeUploads::append(std::string_view token, size_t offset, const Reader& read) {
    std::lock_guard lock(m_mutex);
    auto it = m_uploads.find(token);
    if (it == m_uploads.end()) return make_error("no such upload");
    Upload& upload = it->second;
    auto drop = [&](Error error) -> Result<void> {
        m_uploads.erase(it);
        return error;
    };
    if (offset > upload.size) return drop(Error{"upload longer than announced"});
    // Read straight into place, the room growing a step at a time as the body comes.
    constexpr size_t step = size_t(1) << 20;
    // Each turn offers at most 1 MiB, or what is left of the announced size. For an upload of 3
    // MiB and a body at 2.5 MiB the first room is 0.5 MiB, then 0, where the reader gets one spare
    // byte and writing it fails the body.
    size_t end = offset;
    for (;;) {
        const size_t room = std::min(step, upload.size - end);
        if (upload.bytes.size() < end + room) upload.bytes.resize(end + room);
        unsigned char beyond;  // a body that goes on once the upload is full is too long
        auto count = room ? read(upload.bytes.data() + end, room) : read(&beyond, 1);
        if (count && count.value() > room) count = make_error("upload longer than announced");
        if (!count) return drop(count.error());
        if (count.value() == 0) break;
        end += count.value();
    }
    if (end == offset) return {};
    // Bodies are keyed by start: the next one must start at or past this end and the one before
    // must end at or before this offset. With [0,10) and [20,30) held, [10,20) fits while [5,12)
    // fails on [0,10).
    auto next = upload.bodies.lower_bound(offset);
    const bool overlaps = (next != upload.bodies.end() && next->first < end) ||
                          (next != upload.bodies.begin() && std::prev(next)->second > offset);
    if (overlaps) return drop(Error{"upload bodies overlap"});
    upload.bodies.emplace(offset, end);
    // Because bodies never overlap and stay within the size, received equals size only when every
    // byte has come.
    upload.received += end - offset;
    return {};
}

Result<std::vector<unsigned char>> BridgeUploads::take(std::string_view token) {
    std::lock_guard lock(m_mutex);
    auto it = m_uploads.find(token);
    if (it == m_uploads.end()) return make_error("no such upload");
    // The upload is erased before the size check, so a short upload is gone after the failed take
    // as well.
    Upload upload = std::move(it->second);
    m_uploads.erase(it);
    if (upload.received != upload.size) return make_error("upload shorter than announced");
    return std::move(upload.bytes);
}

void BridgeUploads::clear() {
    std::lock_guard lock(m_mutex);
    m_uploads.clear();
}

Result<void> attach_uploads(BridgeMessage& message, BridgeUploads& uploads, const ByteArgumentTest& is_byte_argument) {
    if (message.uploads.is_null()) return {};
    Json named = std::exchange(message.uploads, nullptr);
    if (!named.is_object()) return make_error("malformed bridge message");
    // Every named upload is taken first; the arguments change only when all of them fit.
    std::optional<Error> failed;
    ByteLists taken;
    // A token that is not a string only records the failure; later string tokens are still taken,
    // so no named upload stays open.
    for (auto& [key, token] : named.items()) {
        if (!token.is_string()) {
            if (!failed) failed = Error{"malformed bridge message"};
            continue;
        }
        auto bytes = uploads.take(token.get_ref<const std::string&>());
        if (failed) continue;
        // A byte argument needs an args object and a test that accepts this command and key; a
        // call that carried a raw payload has no args to take one.
        if (!bytes)
            failed = Error{"argument `" + key + "` of `" + message.cmd + "`: " + bytes.error().text};
        else if (!message.args || !is_byte_argument || !is_byte_argument(message.cmd, key))
            failed = Error{"argument `" + key + "` of `" + message.cmd + "` takes no bytes"};
        else
            taken[key] = ByteList{std::move(bytes.value()), std::nullopt};
    }
    if (failed) return *failed;
    for (auto& [key, list] : taken) {
        message.args->erase(key);
        message.byte_args[key] = std::move(list);
    }
    return {};
}

}  // namespace velmo
