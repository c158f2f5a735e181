#pragma once
#include <functional>
#include <string_view>

#include "platform/app_handle.h"
#include "platform/window.h"

namespace velmo {

// Whether bringing a window up also gives it the keyboard.
enum class PresentFocus { Take, Leave };

// Shows (and with `PresentFocus::Take` focuses) the window with this label, or creates it from
// `make_spec` when it does not exist. Every failure ends in one "[window]" line naming the label;
// the next call tries again.
void present_window(const ApplicationHandle& app, std::string_view label, const std::function<WindowSpec()>& make_spec,
                    PresentFocus focus = PresentFocus::Take);

}  // namespace velmo
