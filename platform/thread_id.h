// The operating system's id of the calling thread (the log's "#T" code, trace events).
#pragma once

#include <cstdint>

namespace vek::platform {

uint32_t CurrentThreadId();

}  // namespace vek::platform
