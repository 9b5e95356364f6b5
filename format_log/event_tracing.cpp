/*
 * Finds the tracing functions at run time, registers a fixed set of providers and writes thread
 * names through one of them. Registration hands the library a pointer to each provider's state,
 * and the enable callback uses it to switch that provider on or off. Writing checks that state
 * first, so an event costs little while no session listens. The pointers stay in use until the
 * providers are unregistered, which the destructor ensures.
 */
#include "format_log/event_tracing.h"

#include <cstring>

namespace vek {

using platform::TraceDataItem;
using platform::TraceProviderId;

// The position in this table is also the provider's index in providers_ and in the query methods.
const TraceProviderId EventTracing::kProviderIds[kProviderCount] = {
    {0x6b2e4f10, 0x3a57, 0x4d1c, {0x8e, 0x21, 0x5c, 0x47, 0x0b, 0x9d, 0x31, 0xa0}},
    {0x6b2e4f11, 0x3a57, 0x4d1c, {0x8e, 0x21, 0x5c, 0x47, 0x0b, 0x9d, 0x31, 0xa1}},
    {0x6b2e4f12, 0x3a57, 0x4d1c, {0x8e, 0x21, 0x5c, 0x47, 0x0b, 0x9d, 0x31, 0xa2}},
    {0x6b2e4f13, 0x3a57, 0x4d1c, {0x8e, 0x21, 0x5c, 0x47, 0x0b, 0x9d, 0x31, 0xa3}},
};

// id 103, version 0, channel 0, level 0, opcode 14, task 2, keyword 1.
const platform::TraceEventDescriptor EventTracing::kThreadNameEvent = {103, 0, 0, 0, 14, 2, 1};

EventTracing::~EventTracing() {
  UnregisterAll();
}

bool EventTracing::Register(const char* libraryName) {
  for (const Provider& provider : providers_) {
    if (provider.registered) return false;
  }
  const platform::TracingLibrary* library = platform::LoadTracingLibrary(libraryName);
  if (library == nullptr) return false;
  auto registerProvider = reinterpret_cast<platform::TraceRegisterFunction>(
      platform::FindTracingFunction(library, platform::kTraceRegisterName));
  auto write = reinterpret_cast<platform::TraceWriteFunction>(
      platform::FindTracingFunction(library, platform::kTraceWriteName));
  auto unregisterProvider = reinterpret_cast<platform::TraceUnregisterFunction>(
      platform::FindTracingFunction(library, platform::kTraceUnregisterName));
  // A provider registered without a way to unregister it would outlive the library's use.
  if (registerProvider == nullptr || write == nullptr || unregisterProvider == nullptr) {
    return false;
  }
  // Stored before the first registration, so a registered provider implies that both pointers are
  // set; UnregisterAll and WriteThreadName call them without a null check.
  write_ = write;
  unregister_ = unregisterProvider;
  for (uint32_t i = 0; i < kProviderCount; ++i) {
    Provider& provider = providers_[i];
    // Cleared before registering, because the callback may run before the register call returns;
    // clearing afterwards could wipe out an enable that had just arrived.
    provider.enabled.store(false);
    platform::TraceRegistration registration = 0;
    if (registerProvider(&kProviderIds[i], &EventTracing::OnEnable, &provider, &registration) ==
        0) {
      provider.registration = registration;
      provider.registered = true;
    }
  }
  // True even when single providers were refused; IsRegistered tells which ones succeeded.
  return true;
}

void EventTracing::UnregisterAll() {
  for (Provider& provider : providers_) {
    if (!provider.registered) continue;
    unregister_(provider.registration);
    provider.registered = false;
    provider.registration = 0;
    // Cleared after unregistering, so an enable that arrived in the meantime does not remain set.
    provider.enabled.store(false);
  }
}

bool EventTracing::IsRegistered(uint32_t provider) const {
  return provider < kProviderCount && providers_[provider].registered;
}

bool EventTracing::IsEnabled(uint32_t provider) const {
  return provider < kProviderCount && providers_[provider].enabled.load();
}

bool EventTracing::WriteThreadName(uint32_t threadId, const char* name) {
  const Provider& provider = providers_[kThreadNameProvider];
  if (!provider.registered || !provider.enabled.load()) return false;
  const char* text = name != nullptr ? name : kNullThreadName;
  // The items point to the caller's text and this call's copy of the id. The size counts the
  // terminator, so "Main thread" takes 12 bytes.
  const TraceDataItem items[2] = {
      {&threadId, sizeof threadId},
      {text, static_cast<uint32_t>(strlen(text) + 1)},
  };
  return write_(provider.registration, &kThreadNameEvent, 2, items) == 0;
}

void EventTracing::OnEnable(const TraceProviderId*, uint32_t enabled, uint8_t, uint64_t, uint64_t,
                            void* context) {
  // Any nonzero code counts as enabled; the level and keywords of the session are ignored.
  static_cast<Provider*>(context)->enabled.store(enabled != 0);
}

}  // namespace vek
