// A tracing backend for tests: installed under a library name for its lifetime, it records
// every registration, write and unregistration, and can enable providers (from inside the
// register call, or later through the recorded enable callback). One at a time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/tracing_backend.h"

namespace vek::testing_support {

struct RecordedRegistration {
  platform::TraceProviderId id;
  platform::TraceEnableCallback callback;
  void* context;
  platform::TraceRegistration handle;
};

struct RecordedWrite {
  platform::TraceRegistration handle;
  platform::TraceEventDescriptor descriptor;
  std::vector<uint32_t> itemSizes;
  std::string payload;  // the items' bytes, one after another
};

class RecordingTracingBackend {
 public:
  // Offers all three functions unless told otherwise.
  explicit RecordingTracingBackend(const char* libraryName, bool offerWrite = true);
  ~RecordingTracingBackend();
  RecordingTracingBackend(const RecordingTracingBackend&) = delete;
  RecordingTracingBackend& operator=(const RecordingTracingBackend&) = delete;

  // Registrations, counted from 0 in call order, that a session enables at once.
  std::set<size_t> enableOnRegister;
  // Registrations that fail.
  std::set<size_t> failRegistration;

  // Turns a recorded registration's provider on or off through its callback.
  void SetEnabled(size_t registration, bool enabled);

  std::vector<RecordedRegistration> registrations;
  std::vector<RecordedWrite> writes;
  std::vector<platform::TraceRegistration> unregistrations;
  size_t registerCalls = 0;

 private:
  static uint32_t Register(const platform::TraceProviderId* provider,
                           platform::TraceEnableCallback callback, void* context,
                           platform::TraceRegistration* registration);
  static uint32_t Write(platform::TraceRegistration registration,
                        const platform::TraceEventDescriptor* descriptor, uint32_t itemCount,
                        const platform::TraceDataItem* items);
  static uint32_t Unregister(platform::TraceRegistration registration);

  std::string libraryName_;
  platform::TracingBackend table_;
};

}  // namespace vek::testing_support
