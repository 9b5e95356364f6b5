// The plugin's event-tracing providers: four of them, registered with the tracing library
// found at run time, each remembering whether a tracing session has enabled it, and the
// thread-name event written on the second. Without a tracing library (or without any of its
// three functions) nothing is registered and nothing is written.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/tracing_backend.h"

namespace vek {

inline constexpr const char* kTracingLibraryName = "Advapi32.dll";
inline constexpr const char* kMainThreadName = "Main thread";
// Written in place of a thread's name when it has none.
inline constexpr const char* kNullThreadName = "NULL";

class EventTracing {
 public:
  static constexpr uint32_t kProviderCount = 4;
  // The provider that carries the thread-name event: the second.
  static constexpr uint32_t kThreadNameProvider = 1;
  static const platform::TraceProviderId kProviderIds[kProviderCount];
  static const platform::TraceEventDescriptor kThreadNameEvent;

  EventTracing() = default;
  EventTracing(const EventTracing&) = delete;
  EventTracing& operator=(const EventTracing&) = delete;
  // Unregisters whatever is still registered.
  ~EventTracing();

  // Loads the tracing library, looks up its register, write and unregister functions and
  // registers the four providers in order. False, with nothing registered, when the library
  // or one of the functions is missing or providers are registered already.
  bool Register(const char* libraryName = kTracingLibraryName);
  // Unregisters the providers in order; nothing is written afterwards.
  void UnregisterAll();

  bool IsRegistered(uint32_t provider) const;
  // What the last enable callback said for the provider (false before any).
  bool IsEnabled(uint32_t provider) const;

  // Writes the thread-name event (thread id, then the name with its terminator, "NULL" for a
  // null name) when the second provider is registered and enabled; true when it was written.
  bool WriteThreadName(uint32_t threadId, const char* name);

 private:
  struct Provider {
    platform::TraceRegistration registration = 0;
    bool registered = false;
    // Set from the enable callback, which may run on any thread.
    std::atomic<bool> enabled{false};
  };

  static void OnEnable(const platform::TraceProviderId* provider, uint32_t enabled, uint8_t level,
                       uint64_t matchAnyKeyword, uint64_t matchAllKeyword, void* context);

  Provider providers_[kProviderCount];
  platform::TraceWriteFunction write_ = nullptr;
  platform::TraceUnregisterFunction unregister_ = nullptr;
};

}  // namespace vek
