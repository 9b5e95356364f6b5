// Writing the champion-select game state (about 20 KB) as compact JSON from a binding value,
// against RapidJSON's own Writer over a Document of the same content.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "bench/bench_data.h"
#include "bench/bench_iterations.h"
#include "bench/bench_ratio.h"
#include "binding/formats/json_reader.h"
#include "binding/formats/json_writer.h"

namespace vek {
namespace {

// Times turning one parsed game state back into text, with PropertyToJson on one side and
// RapidJSON's Writer on the other. Each benchmark parses the text before its loop, so only the
// writing is timed, and each pass ends with a finished std::string. The file is read on the first
// call and then shared by the benchmarks as a const reference.
const std::string& GameStateText() {
  static const std::string text = bench::ReadBenchData("champ_select_game_state.json");
  return text;
}

void JsonWriter_BindingProperty(benchmark::State& state) {
  const BindingResult value = JsonToProperty(GameStateText());
  // An error set before the loop keeps it from running at all, so bytes stays 0.
  if (!value.Ok()) state.SkipWithError(value.ErrorText().c_str());
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = PropertyToJson(value, nullptr, nullptr);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // Counts the bytes written, not those of the file, whose whitespace may differ from the compact
  // output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(JsonWriter_BindingProperty)->Apply(bench::IterationsFromEnvironment);

void JsonWriter_BindingPropertyPretty(benchmark::State& state) {
  const BindingResult value = JsonToProperty(GameStateText());
  for (auto _ : state) {
    // Differs from the compact benchmark only in the last argument, a newline in place of nullptr.
    std::string text = PropertyToJson(value, nullptr, "\n");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(JsonWriter_BindingPropertyPretty);

// The same text taken into a std::string, as PropertyToJson returns it.
void JsonWriter_RapidJsonDocument(benchmark::State& state) {
  rapidjson::Document document;
  document.Parse(GameStateText().c_str());
  if (document.HasParseError()) state.SkipWithError("parse error");
  size_t bytes = 0;
  for (auto _ : state) {
    // A new buffer for each pass, so that its growth is paid for every time instead of reusing
    // memory from the pass before.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    // Taking the length from the buffer saves a search for the terminator.
    std::string text(buffer.GetString(), buffer.GetSize());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(JsonWriter_RapidJsonDocument)->Apply(bench::IterationsFromEnvironment);

// Both writers in step; ours_per_peer is the time of ours over RapidJSON's.
void JsonWriter_RatioToRapidJson(benchmark::State& state) {
  const BindingResult value = JsonToProperty(GameStateText());
  rapidjson::Document document;
  document.Parse(GameStateText().c_str());
  // Both lambdas only read what was parsed above, so every pass writes the same content. With 30
  // us for ours and 20 us for RapidJSON the ratio is 1.5; below 1, ours is faster.
  bench::MeasureRatio(
      state,
      [&] {
        std::string text = PropertyToJson(value, nullptr, nullptr);
        benchmark::DoNotOptimize(text);
      },
      [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        std::string text(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(text);
      });
}
// Each writer is timed 3000 times and goes first in half of them.
BENCHMARK(JsonWriter_RatioToRapidJson)->Iterations(3000);

}  // namespace
}  // namespace vek
