// The champion-select session computed from one champion-select state: its timer, chat room,
// both teams, trades and actions. Pure functions over records; the ceremonies are merged into
// the action sets beforehand (ceremonies.h), and the module supplies its chat domain and the
// local player's ward skin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/service_records.h"
#include "team_builder/timestamped_game_state.h"

namespace vek {

// Ends every team chat room name, after the configured champion-select domain: the chat
// service's own host-name suffix, fixed for this client.
inline constexpr char kChatDomainSuffix[] = ".chat.orvo.example";

inline constexpr char kPickActionType[] = "PICK";
inline constexpr char kNoAssignedPosition[] = "NONE";

// Whether game holds a game state with a champion select: a champion select runs exactly then.
inline bool HasChampionSelect(const TimestampedTbdGameDto& game) {
  return game.dto.has_value() && game.dto->championSelectState.has_value();
}

// Whole seconds of a millisecond count, computed in single precision as the client does
// (rounded down, clamped to the int32 range).
int32_t WholeSecondsOfMillis(int64_t millis);

// The timer of game's champion select; empty without a game state or champion select.
std::optional<ChampSelectTimer> BuildChampSelectTimer(const TimestampedTbdGameDto& game);

// One player as published, with the ward skin id given.
ChampSelectPlayerSelection ConvertPlayerSelection(const CellV1& cell, int64_t wardSkinId);

// The players of one team in order; the local player's cell carries selectedWardSkinId, every
// other cell -1.
std::vector<ChampSelectPlayerSelection> ConvertPlayerSelections(const std::vector<CellV1>& cells,
                                                                int32_t localPlayerCellId,
                                                                int64_t selectedWardSkinId);

// The selection of the cell with cellId, searched in alliedTeam first, then enemyTeam; the
// ward-skin rule of ConvertPlayerSelections.
std::optional<ChampSelectPlayerSelection> FindPlayerSelection(const ChampionSelectStateV1& cs,
                                                              int64_t cellId,
                                                              int64_t selectedWardSkinId);

// The state's trades as contracts; a state text that names no ChampSelectTradeState value
// (through the registry) gives INVALID.
std::vector<ChampSelectTradeContract> ConvertTrades(BindingRegistry* registry,
                                                    const std::vector<TradeV1>& trades);

// The session's actions: each set sorted by actionId, each action published with its type in
// lower case and, for a "PICK", the actor's champion or pick intent when it has none.
std::vector<BindingProperty> ConvertSessionActions(BindingRegistry* registry,
                                                   std::vector<std::vector<ActionV1>> actionSets,
                                                   const ChampionSelectStateV1& cs);

// teamChatRoomId "@" domainName and the chat service's suffix.
std::string ChampSelectChatRoomName(const std::string& teamChatRoomId,
                                    const std::string& domainName);

// The session of game's champion select with its action sets (ceremonies merged in); empty
// without a game state or champion select.
std::optional<ChampSelectSession> ChampSelectSessionFromState(
    BindingRegistry* registry, const TimestampedTbdGameDto& game,
    std::vector<std::vector<ActionV1>> actionSets, const std::string& domainName,
    int64_t selectedWardSkinId);

}  // namespace vek
