// Distinct texts that share one 32-bit FNV-1a hash, for the tests and benchmarks of the name
// table under keys made to collide. Two blocks of letters that take one hash state to the same
// next state can stand for each other there; pairs found one after the other from the state
// they lead to give 2^k texts of k blocks, all with one hash. A pair is found by the birthday
// bound, in about 80,000 blocks, so even 17 pairs (131,072 texts) take a fraction of a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/property_arena.h"

namespace vek::test_support {

inline constexpr size_t kSameHashBlockSize = 6;

// Two distinct blocks of kSameHashBlockSize letters that FNV-1a takes from state to one state.
// The same random engine gives the same pair.
inline std::pair<std::string, std::string> CollidingBlocks(uint32_t state,
                                                           std::mt19937_64& random) {
  std::unordered_map<uint32_t, std::string> seen;
  for (;;) {
    std::string block(kSameHashBlockSize, 'a');
    for (char& letter : block) {
      const auto pick = static_cast<int>(random() % 52);
      letter = static_cast<char>(pick < 26 ? 'a' + pick : 'A' + pick - 26);
    }
    const uint32_t next = Fnv1aHash(std::string_view(block), state);
    auto [found, added] = seen.emplace(next, block);
    if (!added && found->second != block) return {found->second, block};
  }
}

// 2^blocks distinct texts of blocks * kSameHashBlockSize letters, all with the FNV-1a hash
// of the standard basis that the first returns; the same arguments give the same texts, in
// the same order.
inline std::vector<std::string> SameHashTexts(uint32_t blocks, uint64_t seed = 31) {
  std::mt19937_64 random(seed);
  std::vector<std::pair<std::string, std::string>> pairs;
  uint32_t state = kFnv1aBasis;
  for (uint32_t i = 0; i < blocks; ++i) {
    pairs.push_back(CollidingBlocks(state, random));
    state = Fnv1aHash(std::string_view(pairs.back().first), state);
  }
  std::vector<std::string> texts(size_t{1} << blocks);
  for (size_t index = 0; index < texts.size(); ++index) {
    std::string& text = texts[index];
    text.reserve(blocks * kSameHashBlockSize);
    for (uint32_t i = 0; i < blocks; ++i) {
      text += (index >> i & 1) != 0 ? pairs[i].second : pairs[i].first;
    }
  }
  return texts;
}

// count distinct texts of random letters, of the same length as SameHashTexts(blocks) gives,
// for the same reading without colliding hashes.
inline std::vector<std::string> RandomTexts(size_t count, uint32_t blocks, uint64_t seed = 31) {
  std::mt19937_64 random(seed);
  std::vector<std::string> texts(count);
  for (std::string& text : texts) {
    text.resize(blocks * kSameHashBlockSize);
    for (char& letter : text) {
      const auto pick = static_cast<int>(random() % 52);
      letter = static_cast<char>(pick < 26 ? 'a' + pick : 'A' + pick - 26);
    }
  }
  return texts;
}

}  // namespace vek::test_support
