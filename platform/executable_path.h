// The full path of the running executable, as the log's "#E" code names it.
#pragma once

#include <cstdint>

namespace vek::platform {

// Writes the NUL-terminated path into out (cut to size - 1 bytes) and returns its length;
// 0, with an empty text, when the path cannot be read.
uint32_t ReadExecutablePath(char* out, uint32_t size);

}  // namespace vek::platform
