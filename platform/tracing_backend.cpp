/*
 * Keeps a small fixed table of named backends behind one lock. Installing fills, replaces or frees
 * a slot, loading returns the slot's address as the handle, and function lookup reads the backend
 * the slot holds at that moment.
 */
#include "platform/tracing_backend.h"

#include <cstring>
#include <mutex>

namespace vek::platform {

// A slot is free while backend is null, whatever name still holds.
struct TracingLibrary {
  char name[64];
  const TracingBackend* backend;
};

namespace {

constexpr size_t kMaxLibraries = 4;

// Constant-initialised, so a backend can be installed before any dynamic initialiser runs.
std::mutex gLibrariesLock;
TracingLibrary gLibraries[kMaxLibraries];

TracingLibrary* FindSlot(const char* libraryName) {
  for (TracingLibrary& library : gLibraries) {
    if (library.backend != nullptr && strcmp(library.name, libraryName) == 0) return &library;
  }
  return nullptr;
}

}  // namespace

bool InstallTracingBackend(const char* libraryName, const TracingBackend* backend) {
  // Leaves room for the terminator, at most 63 characters, which the strcpy below relies on.
  if (libraryName == nullptr || strlen(libraryName) >= sizeof(TracingLibrary::name)) return false;
  std::lock_guard<std::mutex> hold(gLibrariesLock);
  TracingLibrary* slot = FindSlot(libraryName);
  if (backend == nullptr) {
    if (slot != nullptr) slot->backend = nullptr;
    // Withdrawing a name that was not installed also succeeds.
    return true;
  }
  // A known name keeps its slot, so handles already given out reach the new backend.
  if (slot == nullptr) {
    for (TracingLibrary& library : gLibraries) {
      if (library.backend == nullptr) {
        slot = &library;
        break;
      }
    }
  }
  if (slot == nullptr) return false;
  strcpy(slot->name, libraryName);
  slot->backend = backend;
  return true;
}

const TracingLibrary* LoadTracingLibrary(const char* libraryName) {
  if (libraryName == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(gLibrariesLock);
  return FindSlot(libraryName);
}

TracingFunction FindTracingFunction(const TracingLibrary* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  // The lock covers only the lookup; the caller invokes the function after it is released.
  std::lock_guard<std::mutex> hold(gLibrariesLock);
  const TracingBackend* backend = library->backend;
  if (backend == nullptr) return nullptr;  // withdrawn since it was loaded
  if (strcmp(name, kTraceRegisterName) == 0) {
    return reinterpret_cast<TracingFunction>(backend->registerProvider);
  }
  if (strcmp(name, kTraceWriteName) == 0) {
    return reinterpret_cast<TracingFunction>(backend->write);
  }
  if (strcmp(name, kTraceUnregisterName) == 0) {
    return reinterpret_cast<TracingFunction>(backend->unregisterProvider);
  }
  return nullptr;
}

}  // namespace vek::platform
