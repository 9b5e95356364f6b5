/*
 * Checks EventTracing against a recording backend installed under a test-only library name, so
 * that registrations, writes and unregistrations can be read back without a real trace session.
 * Register looks the backend up by that name, registers four providers and learns which of them a
 * session has enabled; WriteThreadName then writes only through the provider at index 1. The
 * backend is declared before the EventTracing object, since locals die in reverse order and the
 * providers are unregistered on destruction.
 */
#include "format_log/event_tracing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/format_log/recording_tracing_backend.h"

namespace vek {
namespace {

using testing_support::RecordingTracingBackend;

constexpr const char* kTestLibrary = "test-tracing";

bool SameId(const platform::TraceProviderId& a, const platform::TraceProviderId& b) {
  // Compares raw bytes, which works as equality only while the id type has no padding.
  return memcmp(&a, &b, sizeof a) == 0;
}

// Builds the expected event data: the four id bytes in host order, then the name with its
// terminator. For id 9 and "NULL" that is 4 + 5 = 9 bytes.
std::string ThreadNamePayload(uint32_t threadId, const char* name) {
  std::string payload(reinterpret_cast<const char*>(&threadId), sizeof threadId);
  payload.append(name, strlen(name) + 1);
  return payload;
}

TEST(EventTracing, WithoutALibraryNothingIsRegisteredOrWritten) {
  // A backend under another name must not be found.
  RecordingTracingBackend other("other-tracing");
  // With every provider enabled here, a mistaken lookup would show up as recorded registrations
  // and a write.
  other.enableOnRegister = {0, 1, 2, 3};
  EventTracing tracing;
  EXPECT_FALSE(tracing.Register(kTestLibrary));
  for (uint32_t i = 0; i < EventTracing::kProviderCount; ++i) EXPECT_FALSE(tracing.IsRegistered(i));
  EXPECT_FALSE(tracing.WriteThreadName(7, kMainThreadName));
  EXPECT_EQ(other.registerCalls, 0u);
  EXPECT_TRUE(other.writes.empty());
}

TEST(EventTracing, ALibraryWithoutAllThreeFunctionsRegistersNothing) {
  // The write function is missing, so Register has to look up all three functions before it calls
  // the first; otherwise providers would be registered that could never be written to.
  RecordingTracingBackend backend(kTestLibrary, /*offerWrite=*/false);
  backend.enableOnRegister = {1};
  EventTracing tracing;
  EXPECT_FALSE(tracing.Register(kTestLibrary));
  EXPECT_EQ(backend.registerCalls, 0u);
  EXPECT_FALSE(tracing.WriteThreadName(7, kMainThreadName));
}

TEST(EventTracing, RegistersFourDistinctProvidersAndUnregistersThemOnce) {
  RecordingTracingBackend backend(kTestLibrary);
  {
    // The inner scope destroys the object while the backend is still there to record the
    // unregistrations.
    EventTracing tracing;
    ASSERT_TRUE(tracing.Register(kTestLibrary));
    ASSERT_EQ(backend.registrations.size(), 4u);
    for (uint32_t i = 0; i < EventTracing::kProviderCount; ++i) {
      EXPECT_TRUE(tracing.IsRegistered(i));
      EXPECT_FALSE(tracing.IsEnabled(i));
      EXPECT_TRUE(SameId(backend.registrations[i].id, EventTracing::kProviderIds[i]));
      // Comparing with lower indices covers each pair once, six in all.
      for (uint32_t j = 0; j < i; ++j) {
        EXPECT_FALSE(SameId(EventTracing::kProviderIds[i], EventTracing::kProviderIds[j]));
      }
    }
    EXPECT_FALSE(tracing.Register(kTestLibrary)) << "registered already";
    EXPECT_EQ(backend.registerCalls, 4u);
    EXPECT_TRUE(backend.unregistrations.empty());
  }
  ASSERT_EQ(backend.unregistrations.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(backend.unregistrations[i], backend.registrations[i].handle);
  }
  EXPECT_TRUE(backend.writes.empty());
}

TEST(EventTracing, WritesTheThreadNameEventWhenTheSecondProviderIsEnabled) {
  RecordingTracingBackend backend(kTestLibrary);
  backend.enableOnRegister = {1};
  EventTracing tracing;
  ASSERT_TRUE(tracing.Register(kTestLibrary));
  EXPECT_TRUE(tracing.IsEnabled(1));
  EXPECT_FALSE(tracing.IsEnabled(0));

  // The four bytes of this id all differ, so a truncated or reordered id would change the payload.
  ASSERT_TRUE(tracing.WriteThreadName(0x12345678, kMainThreadName));
  ASSERT_EQ(backend.writes.size(), 1u);
  const testing_support::RecordedWrite& write = backend.writes[0];
  EXPECT_EQ(write.handle, backend.registrations[1].handle);
  EXPECT_EQ(write.descriptor.id, 103);
  EXPECT_EQ(write.descriptor.version, 0);
  EXPECT_EQ(write.descriptor.channel, 0);
  EXPECT_EQ(write.descriptor.level, 0);
  EXPECT_EQ(write.descriptor.opcode, 14);
  EXPECT_EQ(write.descriptor.task, 2);
  EXPECT_EQ(write.descriptor.keyword, 1u);
  // Two data items: the 4-byte id, and the 11 characters of the name plus its terminator.
  EXPECT_EQ(write.itemSizes, (std::vector<uint32_t>{4, 12}));
  EXPECT_EQ(write.payload, ThreadNamePayload(0x12345678, "Main thread"));
}

TEST(EventTracing, ANullNameIsWrittenAsNULL) {
  RecordingTracingBackend backend(kTestLibrary);
  backend.enableOnRegister = {1};
  EventTracing tracing;
  ASSERT_TRUE(tracing.Register(kTestLibrary));
  ASSERT_TRUE(tracing.WriteThreadName(9, nullptr));
  ASSERT_EQ(backend.writes.size(), 1u);
  EXPECT_EQ(backend.writes[0].payload, ThreadNamePayload(9, "NULL"));
}

TEST(EventTracing, NothingIsWrittenUnlessTheSecondProviderIsEnabled) {
  struct Case {
    const char* what;
    std::set<size_t> enabledAtRegistration;
    bool disableSecondAfterwards;
  };
  const Case cases[] = {
      {"no provider enabled", {}, false},
      {"every provider but the second", {0, 2, 3}, false},
      {"the second enabled, then disabled", {1}, true},
  };
  for (const Case& c : cases) {
    RecordingTracingBackend backend(kTestLibrary);
    backend.enableOnRegister = c.enabledAtRegistration;
    EventTracing tracing;
    ASSERT_TRUE(tracing.Register(kTestLibrary));
    // Arrives after Register has returned, so the enabled state must follow later changes and not
    // just the one made during registration.
    if (c.disableSecondAfterwards) backend.SetEnabled(1, false);
    EXPECT_FALSE(tracing.WriteThreadName(1, kMainThreadName)) << c.what;
    EXPECT_TRUE(backend.writes.empty()) << c.what;
  }
}

TEST(EventTracing, ASessionCanEnableTheProviderLater) {
  RecordingTracingBackend backend(kTestLibrary);
  EventTracing tracing;
  ASSERT_TRUE(tracing.Register(kTestLibrary));
  EXPECT_FALSE(tracing.WriteThreadName(1, kMainThreadName));
  backend.SetEnabled(1, true);
  EXPECT_TRUE(tracing.WriteThreadName(1, kMainThreadName));
  EXPECT_EQ(backend.writes.size(), 1u);
}

TEST(EventTracing, AFailedRegistrationIsNotUnregistered) {
  RecordingTracingBackend backend(kTestLibrary);
  // Only the provider at index 2 is refused: Register goes on to index 3, still returns true, and
  // the destructor has three handles to give back.
  backend.failRegistration = {2};
  {
    EventTracing tracing;
    ASSERT_TRUE(tracing.Register(kTestLibrary));
    EXPECT_TRUE(tracing.IsRegistered(1));
    EXPECT_FALSE(tracing.IsRegistered(2));
    EXPECT_TRUE(tracing.IsRegistered(3));
  }
  EXPECT_EQ(backend.registerCalls, 4u);
  EXPECT_EQ(backend.unregistrations.size(), 3u);
}

TEST(EventTracing, NothingIsWrittenAfterUnregistering) {
  RecordingTracingBackend backend(kTestLibrary);
  backend.enableOnRegister = {1};
  EventTracing tracing;
  ASSERT_TRUE(tracing.Register(kTestLibrary));
  tracing.UnregisterAll();
  EXPECT_EQ(backend.unregistrations.size(), 4u);
  EXPECT_FALSE(tracing.WriteThreadName(1, kMainThreadName));
  EXPECT_TRUE(backend.writes.empty());
  // The first call leaves no handle behind, so this one has nothing to unregister.
  tracing.UnregisterAll();
  EXPECT_EQ(backend.unregistrations.size(), 4u) << "each provider once";
}

TEST(TracingBackendTable, LooksFunctionsUpByName) {
  RecordingTracingBackend backend(kTestLibrary);
  const platform::TracingLibrary* library = platform::LoadTracingLibrary(kTestLibrary);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(platform::FindTracingFunction(library, "EventRegister"), nullptr);
  EXPECT_NE(platform::FindTracingFunction(library, "EventWrite"), nullptr);
  EXPECT_NE(platform::FindTracingFunction(library, "EventUnregister"), nullptr);
  // This name begins with a valid one, so a prefix match would find it; the lookup has to compare
  // whole names. The library name below is probed the same way.
  EXPECT_EQ(platform::FindTracingFunction(library, "EventWriteString"), nullptr);
  EXPECT_EQ(platform::LoadTracingLibrary("test-tracing2"), nullptr);
  EXPECT_EQ(platform::LoadTracingLibrary(nullptr), nullptr);
  const std::string longName(100, 'x');
  EXPECT_FALSE(platform::InstallTracingBackend(longName.c_str(), nullptr));
}

}  // namespace
}  // namespace vek
