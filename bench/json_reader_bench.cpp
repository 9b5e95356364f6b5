// Reading a champion-select game state (about 20 KB of JSON) into a binding value, against
// RapidJSON's own DOM and nlohmann::json on the same text; and a body of about 200 bytes, the
// size of a local-API request, against RapidJSON's DOM.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define VEK_BENCH_HAS_NLOHMANN 1
#endif

#include <string>

#include "bench/bench_data.h"
#include "bench/bench_iterations.h"
#include "bench/bench_ratio.h"
#include "binding/formats/json_reader.h"

namespace vek {
namespace {

const std::string& GameState() {
  static const std::string text = bench::ReadBenchData("champ_select_game_state.json");
  return text;
}

// A request body of the usual shape: a few members, a nested object, arrays of small numbers
// and strings.
constexpr char kSmallBody[] =
    R"({"summonerId":2400007919,"queueId":420,"firstPositionPreference":"MIDDLE",)"
    R"("secondPositionPreference":"UTILITY","options":{"autoFill":true,"timeoutMillis":30000},)"
    R"("championIds":[103,157,245,84],"tags":["duo","ranked"]})";

void JsonReader_BindingProperty(benchmark::State& state) {
  const std::string& text = GameState();
  for (auto _ : state) {
    BindingResult result = JsonToProperty(text);
    if (!result.Ok()) state.SkipWithError(result.ErrorText().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JsonReader_BindingProperty)->Apply(bench::IterationsFromEnvironment);

void JsonReader_RapidJsonDocument(benchmark::State& state) {
  const std::string& text = GameState();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JsonReader_RapidJsonDocument)->Apply(bench::IterationsFromEnvironment);

// The reader alone, with a handler that keeps nothing: the floor under any tree builder.
void JsonReader_RapidJsonReaderOnly(benchmark::State& state) {
  const std::string& text = GameState();
  for (auto _ : state) {
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    rapidjson::BaseReaderHandler<> handler;
    benchmark::DoNotOptimize(reader.Parse(stream, handler));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JsonReader_RapidJsonReaderOnly);

// The two measured in step, fastest of each: the ratio holds up on a busy machine.
void JsonReader_RatioToRapidJsonDocument(benchmark::State& state) {
  const std::string& text = GameState();
  bench::MeasureRatio(
      state,
      [&] {
        BindingResult result = JsonToProperty(text);
        benchmark::DoNotOptimize(result);
      },
      [&] {
        rapidjson::Document document;
        document.Parse(text.c_str());
        benchmark::DoNotOptimize(document);
      });
}
BENCHMARK(JsonReader_RatioToRapidJsonDocument)->Iterations(2000);

void JsonReader_SmallBody_BindingProperty(benchmark::State& state) {
  for (auto _ : state) {
    BindingResult result = JsonToProperty(kSmallBody);
    if (!result.Ok()) state.SkipWithError(result.ErrorText().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof kSmallBody - 1)));
}
BENCHMARK(JsonReader_SmallBody_BindingProperty)->Apply(bench::IterationsFromEnvironment);

void JsonReader_SmallBody_RapidJsonDocument(benchmark::State& state) {
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(kSmallBody);
    if (document.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof kSmallBody - 1)));
}
BENCHMARK(JsonReader_SmallBody_RapidJsonDocument)->Apply(bench::IterationsFromEnvironment);

// A read of this size takes about a microsecond, so the clock's own cost (some tens of
// nanoseconds, the same on both sides) pulls the ratio slightly towards 1.
void JsonReader_SmallBody_RatioToRapidJsonDocument(benchmark::State& state) {
  bench::MeasureRatio(
      state,
      [] {
        BindingResult result = JsonToProperty(kSmallBody);
        benchmark::DoNotOptimize(result);
      },
      [] {
        rapidjson::Document document;
        document.Parse(kSmallBody);
        benchmark::DoNotOptimize(document);
      });
}
BENCHMARK(JsonReader_SmallBody_RatioToRapidJsonDocument)->Iterations(100000);

#ifdef VEK_BENCH_HAS_NLOHMANN
void JsonReader_RatioToNlohmann(benchmark::State& state) {
  const std::string& text = GameState();
  bench::MeasureRatio(
      state,
      [&] {
        BindingResult result = JsonToProperty(text);
        benchmark::DoNotOptimize(result);
      },
      [&] {
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document);
      });
}
BENCHMARK(JsonReader_RatioToNlohmann)->Iterations(500);

void JsonReader_Nlohmann(benchmark::State& state) {
  const std::string& text = GameState();
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(JsonReader_Nlohmann);
#endif

}  // namespace
}  // namespace vek
