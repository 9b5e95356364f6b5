/*
 * Checks the state the library builds while it loads, from two sides. The LibraryLoad tests read
 * the one instance built before main, together with what a backend planted even earlier recorded;
 * the LoadTimeStateTest cases build further instances from replaced sources and watch the steps
 * through an observer. Log group tags are shared by the whole process, so those later instances
 * find the "LOC" tag already registered. The last test covers the seed arithmetic alone.
 */
#include "format_log/load_time_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "format_log/log_group_tags.h"
#include "platform/high_resolution_clock.h"
#include "platform/thread_id.h"
#include "tests/format_log/recording_tracing_backend.h"

namespace vek {
namespace {

// A tracing backend offered under the library's own name before the library's load-time
// constructor runs (a lower init priority runs first), so the tests can see what loading did
// with one present. Its records are plain arrays: they must survive until the library's
// state unregisters at exit.
namespace preload {

constexpr size_t kMaxRecords = 8;

struct Write {
  platform::TraceRegistration handle;
  platform::TraceEventDescriptor descriptor;
  uint32_t itemCount;
  uint32_t size;
  char payload[64];
};

platform::TraceProviderId gRegistered[kMaxRecords];
platform::TraceRegistration gHandles[kMaxRecords];
// Constant initialization sets the counters before any constructor runs, so nothing resets them
// after loading has filled the records.
std::atomic<size_t> gRegisterCount{0};
Write gWrites[kMaxRecords];
std::atomic<size_t> gWriteCount{0};

// Returns 0 for success and 1 for failure; a ninth registration is refused rather than written
// past the arrays.
uint32_t Register(const platform::TraceProviderId* provider, platform::TraceEnableCallback callback,
                  void* context, platform::TraceRegistration* registration) {
  const size_t index = gRegisterCount.load();
  if (index == kMaxRecords) return 1;
  gRegistered[index] = *provider;
  // Gives each provider its own non-zero handle, 0x500 to 0x507, so a write can be traced back to
  // its provider: index 1 gets 0x501.
  gHandles[index] = 0x500 + index;
  *registration = gHandles[index];
  gRegisterCount.store(index + 1);
  // A session that traces the second provider, as a running trace would.
  if (index == 1) callback(provider, 1, 0, 0, 0, context);
  return 0;
}

uint32_t WriteEvent(platform::TraceRegistration registration,
                    const platform::TraceEventDescriptor* descriptor, uint32_t itemCount,
                    const platform::TraceDataItem* items) {
  const size_t index = gWriteCount.load();
  if (index == kMaxRecords) return 1;
  Write& write = gWrites[index];
  write = {registration, *descriptor, itemCount, 0, {}};
  for (uint32_t i = 0; i < itemCount; ++i) {
    // Tested before each copy, so the payload is never overrun. A refused write leaves the count
    // alone, and the half-filled slot is reused by the next one.
    if (write.size + items[i].size > sizeof write.payload) return 1;
    memcpy(write.payload + write.size, items[i].data, items[i].size);
    write.size += items[i].size;
  }
  gWriteCount.store(index + 1);
  return 0;
}

uint32_t Unregister(platform::TraceRegistration) {
  return 0;
}

const platform::TracingBackend kBackend = {&Register, &WriteEvent, &Unregister};

struct InstallBeforeLoad {
  InstallBeforeLoad() { platform::InstallTracingBackend(kTracingLibraryName, &kBackend); }
};
// 101 is the lowest priority open to programs, as those up to 100 are reserved for the
// implementation.
__attribute__((init_priority(101))) InstallBeforeLoad gInstallBeforeLoad;

}  // namespace preload

const std::vector<LoadStep> kLoadOrder = {
    LoadStep::kSystemInfo,      LoadStep::kCounterFrequency,
    LoadStep::kEventTracing,    LoadStep::kRandomSeeds,
    LoadStep::kMutex,           LoadStep::kLogGroupTag,
    LoadStep::kPlaceholderText, LoadStep::kTranslationLine,
};

std::string ThreadNamePayload(uint32_t threadId) {
  std::string payload(reinterpret_cast<const char*>(&threadId), sizeof threadId);
  payload.append("Main thread", sizeof "Main thread");
  return payload;
}

TEST(LibraryLoad, RanEveryStepInOrder) {
  EXPECT_EQ(LibraryLoadSteps(), kLoadOrder);
}

TEST(LibraryLoad, RegisteredTheFourProvidersAndNamedTheMainThread) {
  ASSERT_EQ(preload::gRegisterCount.load(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(memcmp(&preload::gRegistered[i], &EventTracing::kProviderIds[i],
                     sizeof(platform::TraceProviderId)),
              0)
        << i;
  }
  const EventTracing& tracing = LibraryLoadTimeState().tracing();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(tracing.IsRegistered(i));
  EXPECT_TRUE(tracing.IsEnabled(1));

  // Loading happened on this thread, the process's main thread.
  ASSERT_EQ(preload::gWriteCount.load(), 1u);
  const preload::Write& write = preload::gWrites[0];
  EXPECT_EQ(write.handle, preload::gHandles[1]);
  EXPECT_EQ(write.descriptor.id, 103);
  EXPECT_EQ(write.descriptor.opcode, 14);
  EXPECT_EQ(write.descriptor.task, 2);
  EXPECT_EQ(write.descriptor.keyword, 1u);
  EXPECT_EQ(write.itemCount, 2u);
  EXPECT_EQ(std::string(write.payload, write.size), ThreadNamePayload(platform::CurrentThreadId()));
}

TEST(LibraryLoad, BuiltTheRestOfTheState) {
  const LoadTimeState& state = LibraryLoadTimeState();
  EXPECT_GE(state.systemInfo().topology().TotalCores(), 1u);
  EXPECT_EQ(state.systemInfo().processorName(), "UNKNOWN");
  EXPECT_EQ(state.counterFrequency(), platform::HighResolutionFrequency());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GE(state.seed(i), 1u);
    EXPECT_LT(state.seed(i), kSeedModulus);
  }
  // "LOC" is the first tag registered after the eight preset ones.
  EXPECT_EQ(state.locationGroupMask(), 0x100u);
  // With the preset tags on bits 0 to 7, the ninth gets bit 8, 1 << 8 = 0x100; asking for the tag
  // again returns the same mask.
  EXPECT_EQ(LogGroupMaskFromTag("LOC"), 0x100u);
  EXPECT_EQ(state.placeholder().view(), "$1");
  EXPECT_TRUE(state.placeholder().owned());
  EXPECT_NE(state.translationLine(), nullptr);
}

class LoadTimeStateTest : public testing::Test {
 protected:
  static constexpr const char* kLibrary = "load-test-tracing";

  // The observer captures the fixture, which outlives the states built in a test body, so steps
  // reported by a destructor still have a vector to go to. A test that wants tracing has to create
  // a backend under this library name first.
  LoadTimeSources Sources() {
    LoadTimeSources sources;
    sources.topology = {"", nullptr, nullptr};  // the fallback, without touching the machine
    sources.tracingLibrary = kLibrary;
    sources.observer = [this](LoadStep step) { steps.push_back(step); };
    return sources;
  }

  std::vector<LoadStep> steps;
};

TEST_F(LoadTimeStateTest, StepsRunInOrderAndEachFindsTheOnesBeforeIt) {
  testing_support::RecordingTracingBackend backend(kLibrary);
  backend.enableOnRegister = {1};
  // 99 is none of the expected values, so an observer that is never called for a step cannot pass
  // for the expected 0.
  size_t registrationsBeforeTracing = 99, writesAfterTracing = 99, unregisteredAtExit = 99;
  LoadTimeSources sources = Sources();
  // Replaces the fixture's observer, so it has to record the steps itself. It is told of a step
  // once that step is done: at kEventTracing the thread name has been written already, at
  // kUnregisterProviders all four providers are gone.
  sources.observer = [&](LoadStep step) {
    steps.push_back(step);
    if (step == LoadStep::kCounterFrequency) registrationsBeforeTracing = backend.registerCalls;
    if (step == LoadStep::kEventTracing) writesAfterTracing = backend.writes.size();
    if (step == LoadStep::kUnregisterProviders) unregisteredAtExit = backend.unregistrations.size();
  };
  {
    LoadTimeState state(sources);
    EXPECT_EQ(steps, kLoadOrder);
    EXPECT_TRUE(state.systemInfo().topology().IsFallback());
    EXPECT_EQ(backend.registrations.size(), 4u);
  }
  EXPECT_EQ(registrationsBeforeTracing, 0u);
  EXPECT_EQ(writesAfterTracing, 1u);
  EXPECT_EQ(unregisteredAtExit, 4u) << "providers go before the system information";
  std::vector<LoadStep> expected = kLoadOrder;
  expected.push_back(LoadStep::kUnregisterProviders);
  expected.push_back(LoadStep::kDestroySystemInfo);
  EXPECT_EQ(steps, expected);

  ASSERT_EQ(backend.writes.size(), 1u);
  EXPECT_EQ(backend.writes[0].handle, backend.registrations[1].handle);
  EXPECT_EQ(backend.writes[0].payload, ThreadNamePayload(platform::CurrentThreadId()));
}

TEST_F(LoadTimeStateTest, WithoutATracingLibraryEverythingElseIsBuilt) {
  LoadTimeState state(Sources());
  EXPECT_EQ(steps, kLoadOrder);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(state.tracing().IsRegistered(i));
  EXPECT_EQ(state.locationGroupMask(), 0x100u) << "found again, not registered twice";
  EXPECT_EQ(state.placeholder().view(), "$1");
  EXPECT_NE(state.translationLine(), nullptr);
}

TEST_F(LoadTimeStateTest, TheSecondProviderDisabledWritesNothing) {
  testing_support::RecordingTracingBackend backend(kLibrary);
  // Enabling the others shows that the thread name is not sent to whichever provider happens to be
  // enabled.
  backend.enableOnRegister = {0, 2, 3};
  LoadTimeState state(Sources());
  EXPECT_EQ(backend.registrations.size(), 4u);
  EXPECT_TRUE(backend.writes.empty());
}

TEST_F(LoadTimeStateTest, SeedsAreTheSecondValueOfEachDraw) {
  uint32_t next = 0;
  LoadTimeSources sources = Sources();
  // Draws run 10, 20, 30, 40. Each seed uses up two and keeps the second, which gives 20 and 40;
  // there is no third seed, and its index reads as 0.
  sources.randomValue = [&next] { return ++next * 10; };
  LoadTimeState state(sources);
  EXPECT_EQ(state.seed(0), 20u);
  EXPECT_EQ(state.seed(1), 40u);
  EXPECT_EQ(state.seed(2), 0u);
}

TEST(SeedFromRandomValues, TakesTheSecondValueModuloAndNeverZero) {
  struct Case {
    uint32_t first, second, seed;
  };
  // The modulus is 2147483647. 3000000000 leaves 3000000000 - 2147483647 = 852516353, 2147483647
  // leaves 0 and is raised to 1, and 2147483648 leaves 1 by itself. The largest seed is
  // 2147483646, which stays as it is.
  const Case cases[] = {
      {5, 42, 42},         {0, 2147483647u, 1},          {9, 0, 1},
      {0, 2147483648u, 1}, {0, 3000000000u, 852516353u}, {0, 2147483646u, 2147483646u},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> values = {c.first, c.second};
    size_t used = 0;
    // at() throws on a third draw, and the count below catches a missing one, so exactly two
    // values are consumed.
    EXPECT_EQ(SeedFromRandomValues([&] { return values.at(used++); }), c.seed) << c.second;
    EXPECT_EQ(used, 2u);
  }
}

}  // namespace
}  // namespace vek
