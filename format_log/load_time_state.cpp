#include "format_log/load_time_state.h"

#include <atomic>
#include <exception>
#include <random>
#include <utility>

#include "format_log/log_group_tags.h"
#include "platform/high_resolution_clock.h"
#include "platform/thread_id.h"

namespace vek {

uint32_t SeedFromRandomValues(const std::function<uint32_t()>& next) {
  next();  // the first value is passed over
  const uint32_t seed = next() % kSeedModulus;
  return seed == 0 ? 1 : seed;
}

namespace {

uint32_t SeedFromRandomDevice() {
  // The random device throws when the platform offers no source of randomness; the seed
  // then stays at the value a zero would give.
  try {
    std::random_device device;
    return SeedFromRandomValues([&device] { return static_cast<uint32_t>(device()); });
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace

LoadTimeState::LoadTimeState(LoadTimeSources sources) : observer_(std::move(sources.observer)) {
  systemInfo_ = std::make_unique<SystemInfo>(sources.topology);
  Completed(LoadStep::kSystemInfo);

  counterFrequency_ = platform::HighResolutionFrequency();
  Completed(LoadStep::kCounterFrequency);

  // The thread-name event is written only when a session enabled the second provider while
  // it was being registered; WriteThreadName checks that.
  if (tracing_.Register(sources.tracingLibrary)) {
    tracing_.WriteThreadName(platform::CurrentThreadId(), kMainThreadName);
  }
  Completed(LoadStep::kEventTracing);

  for (uint32_t& seed : seeds_) {
    seed = sources.randomValue ? SeedFromRandomValues(sources.randomValue) : SeedFromRandomDevice();
  }
  Completed(LoadStep::kRandomSeeds);

  // The mutex is a member; it is ready before the first step.
  Completed(LoadStep::kMutex);

  // The tag table is constant-initialised, so registering here needs no other initialiser.
  locationGroupMask_ = LogGroupMaskFromTag(kLocationGroupTag);
  Completed(LoadStep::kLogGroupTag);

  placeholder_ = HookedString(kPlaceholderText);
  Completed(LoadStep::kPlaceholderText);

  translationLine_ = BuildTranslationLineExpression();
  Completed(LoadStep::kTranslationLine);
}

LoadTimeState::~LoadTimeState() {
  tracing_.UnregisterAll();
  Completed(LoadStep::kUnregisterProviders);
  systemInfo_.reset();
  Completed(LoadStep::kDestroySystemInfo);
}

void LoadTimeState::Completed(LoadStep step) {
  if (observer_) observer_(step);
}

namespace {

// Trivially destructible, so the steps of the exit can still be recorded while statics go.
constexpr size_t kMaxRecordedSteps = 16;
LoadStep gLibrarySteps[kMaxRecordedSteps];
std::atomic<size_t> gLibraryStepCount{0};

void RecordLibraryStep(LoadStep step) {
  const size_t count = gLibraryStepCount.load();
  if (count == kMaxRecordedSteps) return;
  gLibrarySteps[count] = step;
  gLibraryStepCount.store(count + 1);
}

LoadTimeSources LibrarySources() {
  LoadTimeSources sources;
  sources.observer = &RecordLibraryStep;
  return sources;
}

// Built by this file's one static initialiser, so the steps run in the constructor's order.
LoadTimeState gLibraryState(LibrarySources());

}  // namespace

const LoadTimeState& LibraryLoadTimeState() {
  return gLibraryState;
}

std::vector<LoadStep> LibraryLoadSteps() {
  return std::vector<LoadStep>(gLibrarySteps, gLibrarySteps + gLibraryStepCount.load());
}

}  // namespace vek
