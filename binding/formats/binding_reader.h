// One entry for reading a value of a known format from bytes held elsewhere: the bytes are
// read where they lie, never copied first.
#pragma once

#include <cstdint>
#include <string_view>

#include "binding/binding_result.h"

namespace vek {

enum class BindingFormat : uint8_t { kJson, kMessagePack, kYaml };

// The value of bytes in format, or the reader's failure. JSON ends at the first NUL byte;
// YAML reads every byte; MessagePack reads one value and sets consumed (when given) to the
// bytes it used, so that the caller can tell whether any follow.
BindingResult ReadBindingValue(BindingFormat format, std::string_view bytes,
                               uint32_t* consumed = nullptr);

}  // namespace vek
