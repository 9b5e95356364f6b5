/*
 * Resolves the /proc/self/exe link into the caller's buffer.
 */
#include "platform/executable_path.h"

#include <unistd.h>

namespace vek::platform {

uint32_t ReadExecutablePath(char* out, uint32_t size) {
  if (out == nullptr || size == 0) return 0;
  // readlink adds no terminator, so one byte is held back.
  const ssize_t length = readlink("/proc/self/exe", out, size - 1);
  if (length <= 0) {
    out[0] = '\0';
    return 0;
  }
  out[length] = '\0';
  return static_cast<uint32_t>(length);
}

}  // namespace vek::platform
