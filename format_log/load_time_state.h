// The diagnostic state the library builds while it loads, before any module exists, in one
// fixed order: the system information, the counter frequency of the "#H" clock, the event-
// tracing providers with their thread-name event, then two random seeds, a mutex, the "LOC"
// log group, the "$1" text and the translation-line expression. At exit the providers are
// unregistered before the system information goes. Nothing here may stop the library from
// loading: every step that can fail leaves its piece empty and the next step runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <vector>

#include "format_log/cpu_topology.h"
#include "format_log/event_tracing.h"
#include "format_log/hooked_string.h"
#include "format_log/system_info.h"
#include "format_log/translation_line.h"

namespace vek {

enum class LoadStep : uint8_t {
  kSystemInfo,
  kCounterFrequency,
  kEventTracing,
  kRandomSeeds,
  kMutex,
  kLogGroupTag,
  kPlaceholderText,
  kTranslationLine,
  // At exit.
  kUnregisterProviders,
  kDestroySystemInfo,
};

inline constexpr const char* kLocationGroupTag = "LOC";
inline constexpr const char* kPlaceholderText = "$1";
inline constexpr uint32_t kSeedModulus = 2147483647;

// Where the load-time state comes from; the defaults are the running process's.
struct LoadTimeSources {
  CpuTopologySources topology;
  const char* tracingLibrary = kTracingLibraryName;
  // The platform's random device when empty.
  std::function<uint32_t()> randomValue;
  // Told of every step as it completes, at load and at exit.
  std::function<void(LoadStep)> observer;
};

// A seed from a random source: its second value modulo kSeedModulus, 1 when that is 0.
uint32_t SeedFromRandomValues(const std::function<uint32_t()>& next);

class LoadTimeState {
 public:
  explicit LoadTimeState(LoadTimeSources sources = {});
  LoadTimeState(const LoadTimeState&) = delete;
  LoadTimeState& operator=(const LoadTimeState&) = delete;
  // Unregisters the providers, then destroys the system information.
  ~LoadTimeState();

  const SystemInfo& systemInfo() const { return *systemInfo_; }
  uint64_t counterFrequency() const { return counterFrequency_; }
  const EventTracing& tracing() const { return tracing_; }
  uint32_t seed(size_t index) const { return index < 2 ? seeds_[index] : 0; }
  uint64_t locationGroupMask() const { return locationGroupMask_; }
  const HookedString& placeholder() const { return placeholder_; }
  // The translation-line expression, or null when it could not be built.
  const std::regex* translationLine() const { return translationLine_.get(); }

 private:
  void Completed(LoadStep step);

  std::function<void(LoadStep)> observer_;
  std::unique_ptr<SystemInfo> systemInfo_;
  uint64_t counterFrequency_ = 0;
  EventTracing tracing_;
  uint32_t seeds_[2] = {1, 1};
  std::mutex mutex_;
  uint64_t locationGroupMask_ = 0;
  HookedString placeholder_;
  std::unique_ptr<std::regex> translationLine_;
};

// The state this library built when it was loaded.
const LoadTimeState& LibraryLoadTimeState();
// The steps the library's own load ran, in order.
std::vector<LoadStep> LibraryLoadSteps();

}  // namespace vek
