#pragma once
// Bodies cross the bridge as base64 text: a third larger than the bytes, against four times for
// a JSON array of numbers.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);

}  // namespace velmo
