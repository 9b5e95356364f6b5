#include "team_builder/champion_select/ceremonies.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "binding/formats/json_writer.h"
#include "binding/native_conversion.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"

namespace vek {
namespace {

// The value is borrowed from the state's ceremony map, so an entry must not outlive that state.
struct CeremonyEntry {
  int32_t index = 0;
  const BindingProperty* value = nullptr;
};

void LogUnconvertedCeremonies(const BindingProperty& value, const BindingRegistry* registry) {
  const std::string json = PropertyToJson(value, registry, nullptr);
  PluginLog(kLogLevelError, kLogGroupDbg, 0, kFailedToConvertCeremoniesLine, json.c_str());
}

// The ceremonies of one entry, or empty when the value is not a list of ceremonies.
std::optional<std::vector<CeremonyV1>> ConvertCeremonyList(BindingRegistry* registry,
                                                           const BindingProperty& value) {
  // All or nothing: one ceremony that does not convert discards the whole list, unlike the lenient
  // action sets below.
  if (value.Kind() != BindingPropertyKind::Collection) return std::nullopt;
  std::vector<CeremonyV1> ceremonies;
  ceremonies.reserve(value.Size());
  for (uint32_t i = 0; i < value.Size(); ++i) {
    CeremonyV1 ceremony;
    if (!FromBindingProperty(registry, ceremony, value.Get(i))) return std::nullopt;
    ceremonies.push_back(std::move(ceremony));
  }
  return ceremonies;
}

// Stops at the int32 maximum instead of overflowing: base 2147483645 with number 1 gives
// 2147483646, and number 2 or more gives 2147483647. The subtraction is done in 64 bits so that a
// negative base fits too.
int32_t CeremonyActionId(int32_t base, uint64_t number) {
  const uint64_t room =
      static_cast<uint64_t>(int64_t{std::numeric_limits<int32_t>::max()} - int64_t{base});
  if (number >= room) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(int64_t{base} + static_cast<int64_t>(number));
}

}  // namespace

// Each index has exactly one accepted spelling, so two different keys cannot name the same set.
std::optional<int32_t> ParseCeremonyIndex(const std::string& key) {
  // Digits only: a sign ("-1", "-0", "+1") names no set, and a leading zero ("01") is not the
  // text the index would be looked up by.
  if (key.empty() || key.front() < '0' || key.front() > '9') return std::nullopt;
  if (key.size() > 1 && key.front() == '0') return std::nullopt;
  int32_t index = 0;
  const char* end = key.data() + key.size();
  const auto [stop, error] = std::from_chars(key.data(), end, index);
  if (error != std::errc() || stop != end) return std::nullopt;  // "1x", out of range
  return index;
}

std::vector<ActionV1> ConvertActionSet(BindingRegistry* registry, const BindingProperty& set) {
  std::vector<ActionV1> actions;
  // A set that is not a list becomes an empty one and still takes its place in the result.
  if (set.Kind() != BindingPropertyKind::Collection) return actions;
  actions.reserve(set.Size());
  for (uint32_t i = 0; i < set.Size(); ++i) {
    ActionV1 action;
    // Deliberately lenient: a member that does not convert stops the conversion, and the
    // action keeps what was read before it.
    FromBindingProperty(registry, action, set.Get(i));
    actions.push_back(std::move(action));
  }
  return actions;
}

// With sets A and B, base 100 and ceremonies X and Y under "1", the result is A, X (id 100), Y (id
// 101), B.
std::vector<std::vector<ActionV1>> ConvertCeremonies(
    BindingRegistry* registry, const std::unordered_set<int32_t>& completedCeremonyActionIds,
    int32_t ceremonyActionIdBase, const ChampionSelectStateV1& cs) {
  const size_t setCount = cs.actionSetList.size();

  std::vector<CeremonyEntry> entries;
  for (const auto& [key, value] : cs.ceremoniesByActionSetIndex) {
    const std::optional<int32_t> index = ParseCeremonyIndex(key);
    if (!index.has_value()) {
      LogUnconvertedCeremonies(value, registry);
      continue;
    }
    // An index equal to the set count is kept, for ceremonies after the last set: with 2 sets, "2"
    // stays and "3" is dropped without a log line.
    if (static_cast<uint64_t>(*index) > setCount) continue;  // beyond the last set
    entries.push_back(CeremonyEntry{*index, &value});
  }
  // The merge below only moves forward, so an entry out of order would block itself and those
  // after it.
  std::sort(entries.begin(), entries.end(),
            [](const CeremonyEntry& a, const CeremonyEntry& b) { return a.index < b.index; });

  // Ceremonies of index i stand, in their order, directly before the set that was at i: a
  // merge of the two sequences in one pass.
  std::vector<std::vector<ActionV1>> result;
  result.reserve(setCount + entries.size());
  uint64_t number = 0;
  size_t next = 0;
  // Runs one step past the last set to place the ceremonies that follow it.
  for (size_t set = 0; set <= setCount; ++set) {
    for (; next < entries.size() && static_cast<size_t>(entries[next].index) == set; ++next) {
      std::optional<std::vector<CeremonyV1>> ceremonies =
          ConvertCeremonyList(registry, *entries[next].value);
      if (!ceremonies.has_value()) {
        LogUnconvertedCeremonies(*entries[next].value, registry);
        continue;
      }
      for (CeremonyV1& ceremony : *ceremonies) {
        ActionV1 pseudo;
        // Numbers go only to converted ceremonies, in result order, so the same state and base
        // give the same ids again and the completed ids still match.
        pseudo.actionId = CeremonyActionId(ceremonyActionIdBase, number++);
        pseudo.type = std::move(ceremony.name);
        pseudo.duration = ceremony.duration;
        pseudo.completed = completedCeremonyActionIds.count(pseudo.actionId) != 0;
        result.push_back({std::move(pseudo)});
      }
    }
    if (set < setCount) result.push_back(ConvertActionSet(registry, cs.actionSetList[set]));
  }
  return result;
}

// Counts the raw lists, including ones the conversion drops, so the base may skip ids but does not
// fall back onto used ones below the int32 maximum. Base 100 with lists of 2 and 3 entries gives
// 105.
int32_t NextCeremonyActionIdBase(int32_t ceremonyActionIdBase, const ChampionSelectStateV1& cs) {
  uint64_t count = 0;
  for (const auto& [key, value] : cs.ceremoniesByActionSetIndex) {
    if (value.Kind() == BindingPropertyKind::Collection) count += value.Size();
  }
  return CeremonyActionId(ceremonyActionIdBase, count);
}

std::optional<CeremonyTimerStart> FindCeremonyTimerToStart(
    const std::string& subphase, const std::vector<std::vector<ActionV1>>& actionSets,
    int32_t timedCeremonyActionId, int32_t ceremonyActionIdBase,
    const std::unordered_set<int32_t>& timedActionIds) {
  if (subphase == kPlanningSubphase || actionSets.empty()) return std::nullopt;
  const std::vector<ActionV1>* current = &actionSets.back();
  for (const std::vector<ActionV1>& set : actionSets) {
    const bool open = std::any_of(set.begin(), set.end(),
                                  [](const ActionV1& action) { return !action.completed; });
    if (open) {
      current = &set;
      break;
    }
  }
  if (current->empty()) return std::nullopt;
  const ActionV1& first = current->front();
  // A negative duration, which the service may send, would make the timer due at once: such an
  // action is not timed, like one without a duration.
  if (first.duration <= 0 || timedCeremonyActionId >= ceremonyActionIdBase || first.completed ||
      timedActionIds.count(first.actionId) != 0) {
    return std::nullopt;
  }
  return CeremonyTimerStart{first.actionId, first.type, first.duration};
}

}  // namespace vek
