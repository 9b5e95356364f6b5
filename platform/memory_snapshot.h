// A snapshot of system and process memory figures, taken once at the first allocation.
// Linux's sysinfo and /proc/self/status stand in for the figures a Windows host would give.
#pragma once

#include <cstdint>

namespace vek::platform {

struct MemorySnapshot {
  // System.
  uint64_t memoryLoadPercent = 0;
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalPageFile = 0;
  uint64_t availablePageFile = 0;
  uint64_t totalVirtual = 0;
  uint64_t availableVirtual = 0;
  uint64_t availableExtendedVirtual = 0;
  // Process.
  uint64_t pageFaultCount = 0;
  uint64_t peakWorkingSetSize = 0;
  uint64_t workingSetSize = 0;
  uint64_t quotaPeakPagedPoolUsage = 0;
  uint64_t quotaPagedPoolUsage = 0;
  uint64_t quotaPeakNonPagedPoolUsage = 0;
  uint64_t quotaNonPagedPoolUsage = 0;
  uint64_t pagefileUsage = 0;
  uint64_t peakPagefileUsage = 0;
  uint64_t privateUsage = 0;
};

// Reads the figures without touching the heap (it runs inside the first allocation).
MemorySnapshot TakeMemorySnapshot();

}  // namespace vek::platform
