// A change of one champion-select action as the action route sends it to the service: found by
// its actionId in a champion-select state, given the requested champion (or, lacking one, the
// actor's pick intent) and completed unless it already was. Pure: it changes only the state it
// is given, which the route takes as a copy of the stored one.
#pragma once

#include <cstdint>

#include "binding/binding_property.h"
#include "plugin_runtime/local_api/route_result.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/service_records.h"

namespace vek {

inline constexpr char kActionNotFoundText[] = "Could not find action.";
inline constexpr char kActorSelectionNotFoundText[] =
    "Could not find player selection to match actor id.";

// What is sent for the action: its id, champion and completed flag after the change.
struct ActionChange {
  int32_t actionId = 0;
  int64_t championId = 0;
  bool completed = false;
};

// Applies data to the first action object of cs.actionSetList whose "actionId" equals id and
// answers the change; 404 "Could not find action." without one, 500 "Could not find player
// selection to match actor id." when the champion is still 0 and the actor has no cell.
RouteResult<ActionChange> ApplyActionUpdate(ChampionSelectStateV1& cs, int32_t id,
                                            const ChampSelectAction& data);

// {"actionId", "championId", "completed"}.
BindingProperty ActionChangePayload(const ActionChange& change);

}  // namespace vek
