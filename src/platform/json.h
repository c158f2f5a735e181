#pragma once
#include <nlohmann/json.hpp>

namespace velmo {
using Json = nlohmann::json;
}
