#pragma once
// The commands that read the clipboard: the pasteboard's text and the latest detected entry.
#include "clipboard/states.h"
#include "platform/json.h"
#include "platform/pasteboard.h"
#include "platform/result.h"

namespace velmo {

// The plain text as stored (not trimmed, possibly empty), or null when there is none or the
// pasteboard cannot be read or opened (`pasteboard` null). Never fails.
Result<Json> read_clipboard_text(Pasteboard* pasteboard);

// A copy of the latest detected entry, or null before the first detection.
Result<Json> get_latest_clipboard(ClipboardState& state);

}  // namespace velmo
