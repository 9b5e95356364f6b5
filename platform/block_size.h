// The runtime's size of a heap block, as the allocator reports it (at least the size asked for).
#pragma once

#include <cstddef>

namespace vek::platform {

// 0 for a null pointer.
size_t BlockSize(void* block);

}  // namespace vek::platform
