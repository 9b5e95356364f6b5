/*
 * Reports the allocator's usable size of a heap block, counting null as zero.
 */
#include "platform/block_size.h"

#include <malloc.h>

namespace vek::platform {

size_t BlockSize(void* block) {
  return block == nullptr ? 0 : malloc_usable_size(block);
}

}  // namespace vek::platform
