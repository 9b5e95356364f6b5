// Reservations of address space straight from the operating system, committed read-write in
// the same call. They bypass the heap and its allocator hooks; the binding arenas take their
// 64 KB page blocks from here.
#pragma once

#include <cstddef>

namespace vek::platform {

// Reserves and commits size bytes, page aligned; null when the system refuses.
void* ReserveVirtualMemory(size_t size);

// Gives a whole reservation back; base and size are those of ReserveVirtualMemory.
void ReleaseVirtualMemory(void* base, size_t size);

}  // namespace vek::platform
