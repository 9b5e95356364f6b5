// Reading the champion-select game state written as MessagePack (about 14 KB) into a binding
// value, against msgpack-cxx's unpack into its own object tree. The bytes are made once from
// the JSON file with nlohmann::json, so both peers must be found (msgpack-cxx by
// bench/CMakeLists.txt); otherwise these benchmarks are left out.
#if defined(VEK_BENCH_HAS_MSGPACK) && __has_include(<nlohmann/json.hpp>)
#include <benchmark/benchmark.h>

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_iterations.h"
#include "bench/bench_ratio.h"
#include "binding/formats/message_pack_reader.h"

namespace vek {
namespace {

const std::vector<uint8_t>& GameStateMessagePack() {
  static const std::vector<uint8_t> bytes = nlohmann::json::to_msgpack(
      nlohmann::json::parse(bench::ReadBenchData("champ_select_game_state.json")));
  return bytes;
}

bool ReadOurs(const std::vector<uint8_t>& bytes) {
  BindingResult result;
  uint32_t consumed = 0;
  ParseMessagePack(result, &consumed, bytes.data(), static_cast<uint32_t>(bytes.size()));
  benchmark::DoNotOptimize(result);
  return result.Ok() && consumed == bytes.size();
}

// Strings and byte strings are copied into the handle's zone, as ours copies them: unpack
// refers into the input only when given a reference function.
void ReadPeer(const std::vector<uint8_t>& bytes) {
  msgpack::object_handle handle =
      msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  benchmark::DoNotOptimize(handle.get());
}

void MessagePackReader_BindingProperty(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = GameStateMessagePack();
  for (auto _ : state) {
    if (!ReadOurs(bytes)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(MessagePackReader_BindingProperty)->Apply(bench::IterationsFromEnvironment);

// msgpack-cxx throws on malformed input; these bytes are well formed.
void MessagePackReader_MsgpackCxxObject(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = GameStateMessagePack();
  for (auto _ : state) ReadPeer(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(MessagePackReader_MsgpackCxxObject)->Apply(bench::IterationsFromEnvironment);

// Both in step; ours_per_peer is the time of ours over msgpack-cxx's.
void MessagePackReader_RatioToMsgpackCxx(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = GameStateMessagePack();
  bench::MeasureRatio(
      state, [&] { ReadOurs(bytes); }, [&] { ReadPeer(bytes); });
}
BENCHMARK(MessagePackReader_RatioToMsgpackCxx)->Iterations(2000);

}  // namespace
}  // namespace vek
#endif
