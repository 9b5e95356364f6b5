// Reading containers whose texts all share one 32-bit FNV-1a hash, against the same containers
// of random texts of the same length (102 letters): a JSON object of N keys, a JSON array of N
// strings, a MessagePack map of N keys and a YAML mapping of N keys, N from 1,024 to 65,536.
// Each benchmark reads the two by turns and keeps the fastest read of each, so that their
// quotient holds up on a busy machine: ns_per_byte is that of the same-hash text,
// random_ns_per_byte that of the random one, per_random the first over the second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "binding/formats/json_reader.h"
#include "binding/formats/message_pack_reader.h"
#include "binding/formats/yaml_reader.h"
#include "tests/support/same_hash_texts.h"

namespace vek {
namespace {

constexpr uint32_t kBlocks = 17;  // 131,072 texts of 102 letters

const std::vector<std::string>& SameHash() {
  static const std::vector<std::string> texts = test_support::SameHashTexts(kBlocks);
  return texts;
}

const std::vector<std::string>& Random() {
  static const std::vector<std::string> texts =
      test_support::RandomTexts(size_t{1} << kBlocks, kBlocks);
  return texts;
}

using Write = std::string (*)(const std::vector<std::string>& texts, size_t count);

std::string JsonObject(const std::vector<std::string>& texts, size_t count) {
  std::string text = "{";
  for (size_t i = 0; i < count; ++i) text.append(i == 0 ? "\"" : ",\"").append(texts[i]) += "\":0";
  return text += "}";
}

std::string JsonArray(const std::vector<std::string>& texts, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) text.append(i == 0 ? "\"" : ",\"").append(texts[i]) += '"';
  return text += "]";
}

// A map 32 of str 8 keys, each with the value 0.
std::string MessagePackMap(const std::vector<std::string>& texts, size_t count) {
  std::string bytes = {'\xDF', static_cast<char>(count >> 24), static_cast<char>(count >> 16),
                       static_cast<char>(count >> 8), static_cast<char>(count)};
  for (size_t i = 0; i < count; ++i) {
    bytes += '\xD9';
    bytes += static_cast<char>(texts[i].size());
    bytes.append(texts[i]) += '\0';
  }
  return bytes;
}

std::string YamlMapping(const std::vector<std::string>& texts, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text.append(texts[i]) += ": 0\n";
  return text;
}

// The documents of write for count texts, same-hash first, made once per run.
const std::pair<std::string, std::string>& Documents(Write write, size_t count) {
  static std::map<std::pair<Write, size_t>, std::pair<std::string, std::string>> made;
  auto& documents = made[{write, count}];
  if (documents.first.empty()) documents = {write(SameHash(), count), write(Random(), count)};
  return documents;
}

bool ReadJson(const std::string& text) {
  BindingResult result = JsonToProperty(text);
  benchmark::DoNotOptimize(result);
  return result.Ok();
}

bool ReadMessagePack(const std::string& bytes) {
  BindingResult result;
  uint32_t consumed = 0;
  ParseMessagePack(result, &consumed, reinterpret_cast<const uint8_t*>(bytes.data()),
                   static_cast<uint32_t>(bytes.size()));
  benchmark::DoNotOptimize(result);
  return result.Ok() && consumed == bytes.size();
}

bool ReadYaml(const std::string& text) {
  BindingResult result;
  YamlToProperty(result, text);
  benchmark::DoNotOptimize(result);
  return result.Ok();
}

void SameHashAgainstRandom(benchmark::State& state, Write write, bool (*read)(const std::string&)) {
  using Clock = std::chrono::steady_clock;
  const auto& [sameHash, random] = Documents(write, static_cast<size_t>(state.range(0)));
  auto fastest = [&](double& best, const std::string& document) {
    const Clock::time_point start = Clock::now();
    if (!read(document)) state.SkipWithError("the document was refused");
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  };
  double bestSameHash = std::numeric_limits<double>::max();
  double bestRandom = std::numeric_limits<double>::max();
  for (auto _ : state) {
    fastest(bestSameHash, sameHash);
    fastest(bestRandom, random);
  }
  const double sameHashPerByte = bestSameHash / static_cast<double>(sameHash.size());
  const double randomPerByte = bestRandom / static_cast<double>(random.size());
  state.counters["ns_per_byte"] = sameHashPerByte;
  state.counters["random_ns_per_byte"] = randomPerByte;
  state.counters["per_random"] = sameHashPerByte / randomPerByte;
}

// A read of the largest took seconds where colliding texts were probed one after the other:
// fewer reads of the larger sizes.
const bool kRegistered = [] {
  struct Format {
    const char* name;
    Write write;
    bool (*read)(const std::string&);
  };
  const Format formats[] = {{"SameHash_JsonObject", JsonObject, ReadJson},
                            {"SameHash_JsonArray", JsonArray, ReadJson},
                            {"SameHash_MessagePackMap", MessagePackMap, ReadMessagePack},
                            {"SameHash_YamlMapping", YamlMapping, ReadYaml}};
  const std::pair<int64_t, int64_t> sizes[] = {{1024, 40}, {4096, 12}, {16384, 4}, {65536, 2}};
  for (const Format& format : formats) {
    for (const auto& [count, reads] : sizes) {
      benchmark::RegisterBenchmark(format.name,
                                   [format](benchmark::State& state) {
                                     SameHashAgainstRandom(state, format.write, format.read);
                                   })
          ->Arg(count)
          ->Iterations(reads)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace vek
