// The ceremonies of a champion select (shown before an action set) as pseudo-actions merged
// into the action sets, numbered from a base that grows from one champion select to the next so
// that no two champion selects share a ceremony id, and which ceremony's timer is due.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "team_builder/service_records.h"

namespace vek {

inline constexpr char kFailedToConvertCeremoniesLine[] = "Failed to convert ceremonies: %s";
inline constexpr char kPlanningSubphase[] = "PLANNING";

// The action-set index a ceremony key names: canonical decimal int32 text ("0", "12", not
// "01", "+1" or "1x"), not negative; empty otherwise.
std::optional<int32_t> ParseCeremonyIndex(const std::string& key);

// One action set as ActionV1 records: each element from a default action through the declared
// type, keeping what converted; a set that is not a list has no actions.
std::vector<ActionV1> ConvertActionSet(BindingRegistry* registry, const BindingProperty& set);

// cs's action sets with one single-action set per ceremony placed directly before the set of
// its index (an index equal to the number of sets places it after the last), in ascending index
// order, numbered ceremonyActionIdBase, ceremonyActionIdBase + 1, ... A ceremony pseudo-action
// has actorCellId -1, championId 0, the ceremony's name as type and its duration; it is
// completed when its id is in completedCeremonyActionIds. Entries that cannot be placed or do
// not convert are skipped; all but those past the last set are logged with their JSON.
std::vector<std::vector<ActionV1>> ConvertCeremonies(
    BindingRegistry* registry, const std::unordered_set<int32_t>& completedCeremonyActionIds,
    int32_t ceremonyActionIdBase, const ChampionSelectStateV1& cs);

// The base of the next champion select's ceremony ids: base plus the number of ceremonies cs
// announces (the elements of every entry's list), at most INT32_MAX.
int32_t NextCeremonyActionIdBase(int32_t ceremonyActionIdBase, const ChampionSelectStateV1& cs);

// A ceremony timer to start: the pseudo-action's id, its type as the timer's name and its
// duration in milliseconds.
struct CeremonyTimerStart {
  int32_t actionId = -1;
  std::string name;
  int64_t durationMillis = 0;
};

// Outside "PLANNING": the first action of the current set (the first with an action not
// completed, else the last) when its duration is positive, it is not completed, no ceremony of
// this champion select is timed yet (timedCeremonyActionId below ceremonyActionIdBase) and its
// id has not been timed before (timedActionIds). A service action carries its own duration too:
// only the record of timed ids keeps every build of the session from timing it again.
std::optional<CeremonyTimerStart> FindCeremonyTimerToStart(
    const std::string& subphase, const std::vector<std::vector<ActionV1>>& actionSets,
    int32_t timedCeremonyActionId, int32_t ceremonyActionIdBase,
    const std::unordered_set<int32_t>& timedActionIds);

}  // namespace vek
