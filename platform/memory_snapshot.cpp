/*
 * Fills the snapshot from sysinfo, the address space limit, /proc/self/status and getrusage. A
 * source that fails leaves its figures at zero. Text is read with plain system calls into a stack
 * buffer to keep off the heap.
 */
#include "platform/memory_snapshot.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vek::platform {
namespace {

// Reads the value in kB of one "Name:   123 kB" line of /proc/self/status, in bytes.
uint64_t StatusFigure(const char* status, const char* name) {
  const char* line = strstr(status, name);
  if (line == nullptr) return 0;
  // strtoull skips the blanks and stops at the unit: "VmRSS:   123 kB" gives 125952.
  return strtoull(line + strlen(name), nullptr, 10) * 1024;
}

}  // namespace

MemorySnapshot TakeMemorySnapshot() {
  MemorySnapshot snapshot;
  struct sysinfo info;
  if (sysinfo(&info) == 0) {
    const uint64_t unit = info.mem_unit;
    // sysinfo counts in units of mem_unit bytes.
    snapshot.totalPhysical = info.totalram * unit;
    snapshot.availablePhysical = info.freeram * unit;
    snapshot.totalPageFile = info.totalswap * unit;
    snapshot.availablePageFile = info.freeswap * unit;
    if (snapshot.totalPhysical != 0) {
      snapshot.memoryLoadPercent = 100 - snapshot.availablePhysical * 100 / snapshot.totalPhysical;
    }
  }
  struct rlimit addressSpace;
  if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
    // Stays 0 when the address space is unlimited.
    snapshot.totalVirtual = addressSpace.rlim_cur;
  }

  // Zero-filled, so the searches below find an empty string if the read fails.
  char status[4096] = {};
  const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (file >= 0) {
    const ssize_t length = read(file, status, sizeof status - 1);
    close(file);
    if (length > 0) status[length] = '\0';
  }
  snapshot.peakWorkingSetSize = StatusFigure(status, "VmHWM:");
  snapshot.workingSetSize = StatusFigure(status, "VmRSS:");
  snapshot.privateUsage = StatusFigure(status, "RssAnon:");
  snapshot.pagefileUsage = StatusFigure(status, "VmSwap:");
  // The status file has no peak for swap, so the current figure serves as both.
  snapshot.peakPagefileUsage = snapshot.pagefileUsage;

  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    snapshot.pageFaultCount = static_cast<uint64_t>(usage.ru_minflt + usage.ru_majflt);
  }
  return snapshot;
}

}  // namespace vek::platform
