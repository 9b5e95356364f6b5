// Reading 1 MB of YAML that holds 500,000 scalars inside flow sequences nested 1, 32 (the
// deepest flow nesting accepted) and 1,000 levels deep (refused where level 33 opens), and the
// same scalars under 1,000 block levels; and 90,000 aliases of a scalar anchored under 10 and
// under 1,000 block mappings, after a repeated key (each alias finds its anchor again).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "binding/formats/yaml_reader.h"

namespace vek {
namespace {

constexpr uint32_t kScalars = 500000;

std::string Scalars(const char* separator) {
  std::string text = "0";
  for (uint32_t i = 1; i < kScalars; ++i) text.append(separator).append("0");
  return text;
}

std::string FlowNested(uint32_t depth) {
  return std::string(depth, '[') + Scalars(",") + std::string(depth, ']');
}

// depth - 1 block sequences, one inside the other, around a flow sequence of the scalars.
std::string BlockNested(uint32_t depth) {
  std::string text;
  for (uint32_t level = 0; level + 1 < depth; ++level) text += std::string(level, ' ') + "-\n";
  return text + std::string(depth - 1, ' ') + "[" + Scalars(",") + "]";
}

void Read(benchmark::State& state, const std::string& text, bool accepted) {
  for (auto _ : state) {
    BindingResult result;
    YamlToProperty(result, text);
    if (result.Ok() != accepted) state.SkipWithError(result.ErrorText().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void YamlReader_FlowNestedScalars(benchmark::State& state) {
  const uint32_t depth = static_cast<uint32_t>(state.range(0));
  Read(state, FlowNested(depth), depth <= kMaxYamlFlowDepth);
}
BENCHMARK(YamlReader_FlowNestedScalars)->Arg(1)->Arg(32)->Arg(1000)->Unit(benchmark::kMillisecond);

void YamlReader_BlockNestedScalars(benchmark::State& state) {
  Read(state, BlockNested(static_cast<uint32_t>(state.range(0))), true);
}
BENCHMARK(YamlReader_BlockNestedScalars)->Arg(1000)->Unit(benchmark::kMillisecond);

// depth - 1 block mappings, one inside the other, around an anchored scalar; then a repeated
// key and a sequence of aliases of the scalar.
std::string AliasesOfADeepAnchor(uint32_t depth, uint32_t aliases) {
  std::string text;
  for (uint32_t level = 0; level + 1 < depth; ++level) text += std::string(level, ' ') + "k:\n";
  text += std::string(depth - 1, ' ') + "v: &x 1\nr: 1\nr:\n";
  for (uint32_t i = 0; i < aliases; ++i) text += "- *x\n";
  return text;
}

void YamlReader_AliasesOfADeepAnchor(benchmark::State& state) {
  Read(state, AliasesOfADeepAnchor(static_cast<uint32_t>(state.range(0)), 90000), true);
}
BENCHMARK(YamlReader_AliasesOfADeepAnchor)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vek
