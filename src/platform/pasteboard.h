#pragma once
// The system pasteboard's plain text (the CLIPBOARD selection).
#include <optional>
#include <string>

#include "platform/result.h"

namespace velmo {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The current plain text; nothing when the pasteboard holds no text; an error when it cannot
    // be read. Safe from any thread: the read is carried out on the main thread without holding
    // any lock of the caller's.
    virtual Result<std::optional<std::string>> clipboard_read_text() = 0;
};

}  // namespace velmo
