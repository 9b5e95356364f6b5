// How the JSON reader's cost grows with the size of one container: an object of N members
// (distinct keys, small numbers) and an array of N distinct strings, N from 1,000 to
// 1,000,000, read into a binding value. Each reports ns_per_byte, to hold against that of the
// game state (JsonGrowth_GameStateBindingProperty); RapidJSON's DOM on the same texts is
// there for context. The *PerByteToGameState benchmarks read the large text and the game state
// by turns and keep the fastest read of each, so that their quotient per byte holds up on a
// busy machine.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "bench/bench_data.h"
#include "binding/formats/json_reader.h"

namespace vek {
namespace {

// {"member0":0,"member1":1,...}, made once per run for each count.
const std::string& ObjectOfMembers(int64_t count) {
  static std::map<int64_t, std::string> texts;
  std::string& text = texts[count];
  if (!text.empty()) return text;
  text = "{";
  for (int64_t index = 0; index < count; ++index) {
    if (index > 0) text += ',';
    text += "\"member" + std::to_string(index) + "\":" + std::to_string(index % 100);
  }
  return text += "}";
}

// ["text0","text1",...], made once per run for each count.
const std::string& ArrayOfStrings(int64_t count) {
  static std::map<int64_t, std::string> texts;
  std::string& text = texts[count];
  if (!text.empty()) return text;
  text = "[";
  for (int64_t index = 0; index < count; ++index) {
    if (index > 0) text += ',';
    text += "\"text" + std::to_string(index) + "\"";
  }
  return text += "]";
}

const std::string& GameState() {
  static const std::string text = bench::ReadBenchData("champ_select_game_state.json");
  return text;
}

// Times the loop of read on the wall clock and reports it per byte, beside Google Benchmark's
// bytes per second.
template <typename Read>
void MeasurePerByte(benchmark::State& state, const std::string& text, Read read) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) read(text);
  const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["ns_per_byte"] = nanoseconds / bytes;
}

void ReadOurs(benchmark::State& state, const std::string& text) {
  MeasurePerByte(state, text, [&](const std::string& json) {
    BindingResult result = JsonToProperty(json);
    if (!result.Ok()) state.SkipWithError(result.ErrorText().c_str());
    benchmark::DoNotOptimize(result);
  });
}

void ReadRapidJson(benchmark::State& state, const std::string& text) {
  MeasurePerByte(state, text, [&](const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (document.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(document);
  });
}

// 1,000, 10,000, 100,000 and 1,000,000 entries.
void Sizes(benchmark::internal::Benchmark* registered) {
  registered->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
}

void JsonGrowth_GameStateBindingProperty(benchmark::State& state) {
  ReadOurs(state, GameState());
}
BENCHMARK(JsonGrowth_GameStateBindingProperty);

void JsonGrowth_ObjectBindingProperty(benchmark::State& state) {
  ReadOurs(state, ObjectOfMembers(state.range(0)));
}
BENCHMARK(JsonGrowth_ObjectBindingProperty)->Apply(Sizes);

void JsonGrowth_ArrayBindingProperty(benchmark::State& state) {
  ReadOurs(state, ArrayOfStrings(state.range(0)));
}
BENCHMARK(JsonGrowth_ArrayBindingProperty)->Apply(Sizes);

void JsonGrowth_GameStateRapidJsonDocument(benchmark::State& state) {
  ReadRapidJson(state, GameState());
}
BENCHMARK(JsonGrowth_GameStateRapidJsonDocument);

void JsonGrowth_ObjectRapidJsonDocument(benchmark::State& state) {
  ReadRapidJson(state, ObjectOfMembers(state.range(0)));
}
BENCHMARK(JsonGrowth_ObjectRapidJsonDocument)->Apply(Sizes);

void JsonGrowth_ArrayRapidJsonDocument(benchmark::State& state) {
  ReadRapidJson(state, ArrayOfStrings(state.range(0)));
}
BENCHMARK(JsonGrowth_ArrayRapidJsonDocument)->Apply(Sizes);

// per_game_state is ns_per_byte over the game state's game_state_ns_per_byte, each from the
// fastest read over all iterations. The game state is read many times after each large text,
// as the first reads after it pay for the caches it filled. After the largest texts even the
// fastest is slower than JsonGrowth_GameStateBindingProperty (the heap they leave behind is
// part of it), which flatters per_game_state there.
void PerByteToGameState(benchmark::State& state, const std::string& text) {
  using Clock = std::chrono::steady_clock;
  constexpr int kGameStateReads = 16;
  const std::string& gameState = GameState();
  auto fastest = [](double& best, const std::string& json) {
    const Clock::time_point start = Clock::now();
    {
      BindingResult result = JsonToProperty(json);
      benchmark::DoNotOptimize(result);
    }
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  };
  double bestText = std::numeric_limits<double>::max();
  double bestGameState = std::numeric_limits<double>::max();
  for (auto _ : state) {
    fastest(bestText, text);
    for (int read = 0; read < kGameStateReads; ++read) fastest(bestGameState, gameState);
  }
  const double textPerByte = bestText / static_cast<double>(text.size());
  const double gameStatePerByte = bestGameState / static_cast<double>(gameState.size());
  state.counters["ns_per_byte"] = textPerByte;
  state.counters["game_state_ns_per_byte"] = gameStatePerByte;
  state.counters["per_game_state"] = textPerByte / gameStatePerByte;
}

void JsonGrowth_ObjectPerByteToGameState(benchmark::State& state) {
  PerByteToGameState(state, ObjectOfMembers(state.range(0)));
}
// Half a second to a few seconds each with the reader as it stands.
BENCHMARK(JsonGrowth_ObjectPerByteToGameState)->Arg(1000)->Iterations(300);
BENCHMARK(JsonGrowth_ObjectPerByteToGameState)->Arg(10000)->Iterations(100);
BENCHMARK(JsonGrowth_ObjectPerByteToGameState)->Arg(100000)->Iterations(10);
BENCHMARK(JsonGrowth_ObjectPerByteToGameState)->Arg(1000000)->Iterations(3);

void JsonGrowth_ArrayPerByteToGameState(benchmark::State& state) {
  PerByteToGameState(state, ArrayOfStrings(state.range(0)));
}
BENCHMARK(JsonGrowth_ArrayPerByteToGameState)->Arg(1000)->Iterations(300);
BENCHMARK(JsonGrowth_ArrayPerByteToGameState)->Arg(10000)->Iterations(100);
BENCHMARK(JsonGrowth_ArrayPerByteToGameState)->Arg(100000)->Iterations(15);
BENCHMARK(JsonGrowth_ArrayPerByteToGameState)->Arg(1000000)->Iterations(3);

}  // namespace
}  // namespace vek
