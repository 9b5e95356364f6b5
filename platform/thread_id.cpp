#include "platform/thread_id.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vek::platform {

uint32_t CurrentThreadId() {
  // Cached per thread: the id never changes and the system call is not free.
  thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace vek::platform
