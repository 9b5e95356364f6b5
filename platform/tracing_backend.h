// Event tracing as the plugin finds it at run time: a tracing library is looked up by name,
// then its register, write and unregister functions by name. No library is present on this
// system unless a backend has been installed under that name in the process (tests and tools
// do so); without one, lookups find nothing, so nothing is registered and nothing is written.
#pragma once

#include <cstdint>

namespace vek::platform {

// A provider's 16-byte identifier.
struct TraceProviderId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

using TraceRegistration = uint64_t;

struct TraceEventDescriptor {
  uint16_t id;
  uint8_t version;
  uint8_t channel;
  uint8_t level;
  uint8_t opcode;
  uint16_t task;
  uint64_t keyword;
};

// One piece of an event's payload; the pieces are written one after another.
struct TraceDataItem {
  const void* data;
  uint32_t size;
};

// Called by the backend when a tracing session turns a provider on (enabled 1) or off (0),
// possibly on another thread and possibly from inside the register call.
using TraceEnableCallback = void (*)(const TraceProviderId* provider, uint32_t enabled,
                                     uint8_t level, uint64_t matchAnyKeyword,
                                     uint64_t matchAllKeyword, void* context);

// The three functions a tracing library offers; each returns 0 on success.
using TraceRegisterFunction = uint32_t (*)(const TraceProviderId* provider,
                                           TraceEnableCallback callback, void* context,
                                           TraceRegistration* registration);
using TraceWriteFunction = uint32_t (*)(TraceRegistration registration,
                                        const TraceEventDescriptor* descriptor, uint32_t itemCount,
                                        const TraceDataItem* items);
using TraceUnregisterFunction = uint32_t (*)(TraceRegistration registration);

// The names the functions are looked up by.
inline constexpr const char* kTraceRegisterName = "EventRegister";
inline constexpr const char* kTraceWriteName = "EventWrite";
inline constexpr const char* kTraceUnregisterName = "EventUnregister";

// A backend offers any of the three functions; a null entry is not found by lookup.
struct TracingBackend {
  TraceRegisterFunction registerProvider = nullptr;
  TraceWriteFunction write = nullptr;
  TraceUnregisterFunction unregisterProvider = nullptr;
};

// Offers backend under libraryName (null withdraws it). The backend must stay alive while it
// is offered and while providers registered through it exist. Safe before any other load-time
// constructor runs: the table needs no construction. False when the table is full.
bool InstallTracingBackend(const char* libraryName, const TracingBackend* backend);

// An opaque handle of a loaded tracing library.
struct TracingLibrary;

// The library installed under libraryName, or null when there is none.
const TracingLibrary* LoadTracingLibrary(const char* libraryName);

// Generic function pointer: cast to the function's own type before calling.
using TracingFunction = void (*)();

// One of the library's functions by name, or null when it offers none by that name.
TracingFunction FindTracingFunction(const TracingLibrary* library, const char* name);

}  // namespace vek::platform
