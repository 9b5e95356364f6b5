/*
 * Records what the code under test does with a tracing backend and lets a test decide which
 * registrations fail or are enabled. The function table holds static functions that receive no
 * object, so they find the live instance through a file-level pointer. The constructor sets that
 * pointer before it installs the table, and the destructor clears it after taking the table out,
 * so an installed function has an instance to write to.
 */
#include "tests/format_log/recording_tracing_backend.h"

#include <gtest/gtest.h>

namespace vek::testing_support {
namespace {

// Null while no instance lives. The static functions dereference it without a check, so they may
// run only between construction and destruction.
RecordingTracingBackend* gCurrent = nullptr;
// Handles no real backend would hand out twice; they start high so that 0 is never one.
platform::TraceRegistration gNextHandle = 0x1000;

}  // namespace

RecordingTracingBackend::RecordingTracingBackend(const char* libraryName, bool offerWrite)
    : libraryName_(libraryName) {
  EXPECT_EQ(gCurrent, nullptr) << "one recording backend at a time";
  gCurrent = this;
  table_.registerProvider = &Register;
  table_.write = offerWrite ? &Write : nullptr;
  table_.unregisterProvider = &Unregister;
  EXPECT_TRUE(platform::InstallTracingBackend(libraryName_.c_str(), &table_));
}

RecordingTracingBackend::~RecordingTracingBackend() {
  platform::InstallTracingBackend(libraryName_.c_str(), nullptr);
  gCurrent = nullptr;
}

void RecordingTracingBackend::SetEnabled(size_t registration, bool enabled) {
  // The index counts successful registrations, unlike the call numbers in enableOnRegister and
  // failRegistration: if call 0 fails, call 1 is found at index 0. An index without a record makes
  // at() throw.
  const RecordedRegistration& recorded = registrations.at(registration);
  recorded.callback(&recorded.id, enabled ? 1 : 0, 0, 0, 0, recorded.context);
}

uint32_t RecordingTracingBackend::Register(const platform::TraceProviderId* provider,
                                           platform::TraceEnableCallback callback, void* context,
                                           platform::TraceRegistration* registration) {
  RecordingTracingBackend& self = *gCurrent;
  // Counted before the failure check, so a failed call uses up its number too.
  const size_t call = self.registerCalls++;
  if (self.failRegistration.count(call) != 0) return 5;
  *registration = gNextHandle++;
  // The handle is handed out and the record stored before the callback may run, so a callback that
  // looks at either finds it in place.
  self.registrations.push_back({*provider, callback, context, *registration});
  if (self.enableOnRegister.count(call) != 0) callback(provider, 1, 0, 0, 0, context);
  return 0;
}

uint32_t RecordingTracingBackend::Write(platform::TraceRegistration registration,
                                        const platform::TraceEventDescriptor* descriptor,
                                        uint32_t itemCount, const platform::TraceDataItem* items) {
  RecordedWrite write{registration, *descriptor, {}, {}};
  for (uint32_t i = 0; i < itemCount; ++i) {
    write.itemSizes.push_back(items[i].size);
    // The bytes are copied because the caller's items need not outlive the call. Passing the size
    // keeps NUL bytes in the payload.
    write.payload.append(static_cast<const char*>(items[i].data), items[i].size);
  }
  gCurrent->writes.push_back(std::move(write));
  return 0;
}

uint32_t RecordingTracingBackend::Unregister(platform::TraceRegistration registration) {
  gCurrent->unregistrations.push_back(registration);
  return 0;
}

}  // namespace vek::testing_support
