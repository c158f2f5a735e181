/*
 * Answers the two clipboard-reading commands; an absent pasteboard, a failed read or no text all
 * become JSON null rather than an error.
 */
#include "lib/commands/clipboard_commands.h"

namespace velmo {

Result<Json> read_clipboard_text(Pasteboard* pasteboard) {
    if (!pasteboard) return Json(nullptr);
    auto text = pasteboard->clipboard_read_text();
    if (!text || !text.value()) return Json(nullptr);
    return Json(std::move(*text.value()));
}

Result<Json> get_latest_clipboard(ClipboardState& state) {
    auto entry = state.lock_state();
    return entry ? to_json(*entry) : Json(nullptr);
}

}  // namespace velmo
