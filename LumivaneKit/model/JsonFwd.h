#pragma once
// The JSON value type without the whole JSON library; include
// "LumivaneKit/model/Json.h" where JSON values are built or read.

#include <nlohmann/json_fwd.hpp>

namespace lumivane {
using Json = nlohmann::ordered_json;
}
