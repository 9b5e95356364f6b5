// The request body as the value of the route's body argument, read by its content type:
// MessagePack, JSON or YAML, chosen by prefix without regard to case. This stage runs even
// after an earlier binding stage failed; its own failure replaces the earlier one.
#pragma once

#include <cstdint>

#include "plugin_runtime/local_api/argument_binding.h"

namespace vek {

inline constexpr char kUnsupportedBodyContentTypeText[] = "Unsupported body content type";
inline constexpr char kExtraMessagePackBodyText[] = "Extra MessgePack data found in body";

// Nothing without a body or without an argument of location body; otherwise the first such
// argument receives the decoded body. JSON and YAML bodies are read as text up to their first
// zero byte and never beyond bodyLength.
void BindBody(HandlerResult& result, BoundArguments& arguments, const RouteEntry* entry,
              const char* contentType, const char* body, uint32_t bodyLength);

}  // namespace vek
