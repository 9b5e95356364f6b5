// One pushed champion-select game state through the team-builder module, from the delivery of
// the service proxy's host event to the last resource event the module publishes for it: the
// event's conversion, the zero-delay timer of the pushed message, the payload's conversion to a
// game state, the pipeline and every publication (lobby, countdown, matchmaking, champion
// select). The peer is the bare JSON parse of the same payload. The goal: within 3x the parse.
// A premade whose slots share one slotId, named once per player, is timed on its own: well
// under a second at 8,000 players, its peak memory a few times its payload.
//
// The module runs on a minimal in-process host: requests answer nothing, timers are kept and
// the due ones run right after the delivery, published events are only counted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_ratio.h"
#include "binding/formats/json_reader.h"
#include "format_log/allocator_hooks.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/plugin_registration.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {
namespace {

constexpr char kAsyncEventName[] = "OnServiceProxyAsyncEvent";
constexpr uint32_t kHostPluginApiMajor = 18;  // the host's plugin API version

// The host function table is the base, so each entry finds the host from the table pointer.
struct BenchHost : HostFunctionTable {
  struct Subscription {
    std::string name;
    HostEventCallback callback;
    void* context;
  };
  struct Timer {
    HostTimerCallback callback;
    void* context;
    double seconds;
  };

  HostApi api{this, 7};
  std::vector<Subscription> subscriptions;
  std::vector<Timer> timers;
  uint64_t publishedEvents = 0;
  uint64_t delayedTimers = 0;  // started with a delay; never run here

  BenchHost() : HostFunctionTable{} {
    request = [](HostFunctionTable*, HostResponse* out, const HostRequest*) {
      *out = HostResponse{};
      return 0u;
    };
    secondEntry = [](HostFunctionTable*, uint32_t, uint32_t) { return 0u; };
    sendEvent = [](HostFunctionTable* self, const HostEventRecord*) {
      ++Of(self).publishedEvents;
      return 1u;
    };
    subscribe = [](HostFunctionTable* self, const char* name, uint32_t, HostEventCallback callback,
                   void* context, uint32_t) {
      Of(self).subscriptions.push_back({name, callback, context});
      return 1u;
    };
    unsubscribe = [](HostFunctionTable*, const char*, uint32_t) { return 1u; };
    startTimer = [](HostFunctionTable* self, const char*, HostTimerCallback callback, void* context,
                    double seconds, uint32_t) {
      Of(self).timers.push_back({callback, context, seconds});
      return 1u;
    };
    yield = [](HostFunctionTable*) {};
    beginWait = [](HostFunctionTable*, const char*, uint32_t) {};
    endWait = [](HostFunctionTable*) {};
    log = [](HostFunctionTable*, uint32_t, const char*) {};
  }
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  static BenchHost& Of(HostFunctionTable* table) { return *static_cast<BenchHost*>(table); }

  const Subscription* Find(const char* name) const {
    for (const Subscription& subscription : subscriptions) {
      if (subscription.name == name) return &subscription;
    }
    return nullptr;
  }

  // Runs the timers due now, and those they start due now, as the host's next turns would.
  void RunDueTimers() {
    while (!timers.empty()) {
      std::vector<Timer> due = std::move(timers);
      timers.clear();
      for (const Timer& timer : due) {
        if (timer.seconds > 0.0) {
          ++delayedTimers;
          continue;
        }
        timer.callback(timer.context);
      }
    }
  }
};

HostValue BorrowedText(const std::string& text) {
  HostValue value{};
  value.kind = kHostValueBorrowedString;
  value.payload.string = HostTextPayload{text.c_str(), static_cast<uint32_t>(text.size())};
  return value;
}

// The login plugin's pushed message as the host delivers it: a map of borrowed texts.
class PushedMessage {
 public:
  explicit PushedMessage(std::string payload) : payload_(std::move(payload)) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"uuid", &empty_},      {"serviceName", &service_}, {"methodName", &method_},
        {"payload", &payload_}, {"status", &status_},       {"error", &empty_}};
    for (const auto& [key, text] : fields) {
      entries_.push_back(HostMapEntry{const_cast<char*>(key), BorrowedText(*text), 0});
    }
    record_.name = kAsyncEventName;
    record_.payload.kind = kHostValueMap;
    record_.payload.payload.map =
        HostMapPayload{entries_.data(), static_cast<uint32_t>(entries_.size())};
    record_.flags = 0;
  }
  PushedMessage(const PushedMessage&) = delete;
  PushedMessage& operator=(const PushedMessage&) = delete;

  const std::string& payload() const { return payload_; }

  void DeliverTo(const BenchHost::Subscription& subscription) {
    record_.context = subscription.context;
    subscription.callback(&record_);
  }

 private:
  std::string payload_;
  const std::string empty_;
  const std::string service_ = kTeamBuilderServiceName;
  const std::string method_ = "tbdGameDtoV1";
  const std::string status_ = "OK";
  std::vector<HostMapEntry> entries_;
  HostEventRecord record_{};
};

// The same game state with a member's position preferences and a pick intent changed: the
// lobby and the champion-select session differ from the other's, so both are published.
std::string ChangedGameState(std::string text) {
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) {
      fprintf(stderr, "The game state has no %s\n", from.c_str());
      exit(1);
    }
    text.replace(at, from.size(), to);
  };
  replace(R"("draftPositionPreferences":["TOP","MIDDLE"])",
          R"("draftPositionPreferences":["MIDDLE","TOP"])");
  replace(R"("championPickIntent":61)", R"("championPickIntent":62)");
  return text;
}

class ModuleOnBenchHost {
 public:
  ModuleOnBenchHost() {
    record_.apiMajor = kHostPluginApiMajor;
    auto* module = new LobbyTeamBuilderModule();
    RegisterPlugin(module, &record_, kTeamBuilderShortName);
    if (!record_.callbacks->init(record_.context, &host_.api)) {
      fprintf(stderr, "The team-builder module did not initialise\n");
      exit(1);
    }
    subscription_ = host_.Find(kAsyncEventName);
    if (subscription_ == nullptr) {
      fprintf(stderr, "The module did not subscribe %s\n", kAsyncEventName);
      exit(1);
    }
  }
  ~ModuleOnBenchHost() { record_.callbacks->shutdown(record_.context); }
  ModuleOnBenchHost(const ModuleOnBenchHost&) = delete;
  ModuleOnBenchHost& operator=(const ModuleOnBenchHost&) = delete;

  // One delivery and the turns it makes due; answers the events published for it.
  uint64_t Push(PushedMessage& message) {
    const uint64_t before = host_.publishedEvents;
    message.DeliverTo(*subscription_);
    host_.RunDueTimers();
    return host_.publishedEvents - before;
  }

  const BenchHost& host() const { return host_; }

 private:
  BenchHost host_;
  HostPluginRecord record_{};
  const BenchHost::Subscription* subscription_ = nullptr;
};

void BM_PushedGameState_ToPublicationPerParseRatio(benchmark::State& state) {
  PushedMessage first(bench::ReadBenchData("champ_select_game_state.json"));
  PushedMessage second(ChangedGameState(first.payload()));
  ModuleOnBenchHost module;
  // The session's first states create its resources; from then on every state updates them.
  for (int i = 0; i < 4; ++i) {
    module.Push(first);
    module.Push(second);
  }

  bool useFirst = true;
  uint64_t events = 0;
  uint64_t pushes = 0;
  bench::MeasureRatio(
      state,
      [&] {
        events += module.Push(useFirst ? first : second);
        ++pushes;
        useFirst = !useFirst;
      },
      [&] {
        BindingResult result = JsonToProperty(first.payload());
        benchmark::DoNotOptimize(result);
      });
  state.counters["events_per_push"] =
      pushes == 0 ? 0.0 : static_cast<double>(events) / static_cast<double>(pushes);
  state.counters["delayed_timers"] = static_cast<double>(module.host().delayedTimers);
}
BENCHMARK(BM_PushedGameState_ToPublicationPerParseRatio)->Iterations(3000);

// The same state pushed again: everything is built and compared, only the countdown (and what
// has no comparison) goes out.
void BM_PushedGameState_UnchangedPerParseRatio(benchmark::State& state) {
  PushedMessage message(bench::ReadBenchData("champ_select_game_state.json"));
  ModuleOnBenchHost module;
  for (int i = 0; i < 4; ++i) module.Push(message);
  uint64_t events = 0;
  uint64_t pushes = 0;
  bench::MeasureRatio(
      state,
      [&] {
        events += module.Push(message);
        ++pushes;
      },
      [&] {
        BindingResult result = JsonToProperty(message.payload());
        benchmark::DoNotOptimize(result);
      });
  state.counters["events_per_push"] =
      pushes == 0 ? 0.0 : static_cast<double>(events) / static_cast<double>(pushes);
}
BENCHMARK(BM_PushedGameState_UnchangedPerParseRatio)->Iterations(3000);

// The tracking allocator's counters, or null when another allocator is installed.
MemoryCounters* TrackingCounters() {
  const AllocatorHooks hooks = CurrentAllocatorHooks();
  if (hooks.alloc != TrackingMalloc) return nullptr;
  return static_cast<MemoryCounters*>(hooks.user);
}

uint64_t LiveBytes(const MemoryCounters& counters) {
  return counters.bytesAllocated.load() - counters.bytesFreed.load();
}

// A premade back from a failed ready check whose players all sit in slot 1 (shareOneSlot) or
// each in a slot of their own, the reason naming each player's slot once.
std::string PremadeBackFromReadyCheck(int64_t players, bool shareOneSlot) {
  std::string slots;
  std::string slotIds;
  for (int64_t index = 0; index < players; ++index) {
    const std::string slotId = shareOneSlot ? "1" : std::to_string(index);
    const char* comma = index == 0 ? "" : ",";
    slots += comma + std::string(R"({"slotId":)") + slotId + R"(,"summonerName":"Player)" +
             std::to_string(index) + R"(","summonerId":)" + std::to_string(10000 + index) +
             R"(,"draftPositionPreferences":["TOP","JUNGLE"]})";
    slotIds += comma + slotId;
  }
  return R"({"counter":3,"phaseName":"DRAFT_PREMADE","queueId":420,"premadeState":)"
         R"({"draftPremadeId":"premade-1","premadeChatRoomId":"room-1","captainSlotId":1,)"
         R"("localPlayerSlotId":1,"draftSlots":[)" +
         slots +
         R"(],"backwardsToPremadeTransitionReason":{"backwardsTransitionReason":)"
         R"("AFK_CHECK_FAILED","slotIds":[)" +
         slotIds + "]}}}";
}

// A premade of range(0) players back from a failed ready check, its slotIds shared or not
// (range(1)), and the reason naming each player's slot: read, built and published, alternating
// with the same premade and one more player, so that every push publishes and compares the
// slots with those of a premade of another size. The counters give the payload and the
// allocator's peak above the live bytes before one push, as a multiple of the payload.
void BM_PushedPremadeBackFromReadyCheck(benchmark::State& state) {
  PushedMessage lobby(
      R"({"counter":1,"phaseName":"DRAFT_PREMADE","queueId":420,"premadeState":)"
      R"({"draftPremadeId":"premade-1","captainSlotId":0,"localPlayerSlotId":0,"draftSlots":[)"
      R"({"slotId":0,"summonerId":1001},{"slotId":1,"summonerId":2001}]}})");
  PushedMessage readyCheck(R"({"counter":2,"phaseName":"AFK_CHECK","queueId":420})");
  const bool shareOneSlot = state.range(1) != 0;
  PushedMessage first(PremadeBackFromReadyCheck(state.range(0), shareOneSlot));
  PushedMessage second(PremadeBackFromReadyCheck(state.range(0) + 1, shareOneSlot));
  ModuleOnBenchHost module;
  module.Push(lobby);
  module.Push(readyCheck);

  MemoryCounters* counters = TrackingCounters();
  double peakPerPayload = 0.0;
  if (counters != nullptr) {
    // The peak starts again from the live bytes, so that it shows this one push.
    const uint64_t before = LiveBytes(*counters);
    counters->peakLiveBytes.store(before);
    module.Push(first);
    peakPerPayload = static_cast<double>(counters->peakLiveBytes.load() - before) /
                     static_cast<double>(first.payload().size());
  }

  bool useFirst = false;
  uint64_t events = 0;
  for (auto _ : state) {
    events += module.Push(useFirst ? first : second);
    useFirst = !useFirst;
  }
  state.counters["payload_bytes"] = static_cast<double>(first.payload().size());
  state.counters["peak_per_payload"] = peakPerPayload;
  state.counters["events_per_push"] =
      static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PushedPremadeBackFromReadyCheck)
    ->ArgNames({"players", "shared"})
    ->Args({1000, 1})
    ->Args({8000, 1})
    ->Args({40000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
}  // namespace vek
