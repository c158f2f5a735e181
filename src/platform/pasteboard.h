#pragma once
// The system pasteboard's plain text (the CLIPBOARD selection).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace velmo {

class ApplicationHandle;

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Checks once that the pasteboard can be reached at all (a display to read it from).
    virtual Result<void> open() { return {}; }
    // The current plain text; nothing when the pasteboard holds no text (empty, an image, any
    // other content); an error when text is offered but cannot be read. Safe from any thread: the
    // read is carried out on the main thread without holding any lock of the caller's.
    virtual Result<std::optional<std::string>> clipboard_read_text() = 0;
    // A count that changes whenever the display server reports a new owner of the pasteboard (an
    // owner that sets new content takes it again). Nothing when the platform cannot tell, so
    // that only a read can show whether the content changed. Safe from any thread.
    virtual std::optional<uint64_t> change_count() { return std::nullopt; }
    // Blocks until `change_count()` differs from `seen`; returns at once where changes are not
    // reported, since then nothing tells that the content is still the same. Safe from any thread
    // but the main one, which reports the changes.
    virtual void wait_for_change(uint64_t seen) { (void)seen; }
};

// The registered pasteboard service, opened; an error when none is registered or it cannot be opened.
Result<std::shared_ptr<Pasteboard>> open_pasteboard(const ApplicationHandle& app);

}  // namespace velmo
