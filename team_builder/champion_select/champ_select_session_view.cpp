#include "team_builder/champion_select/champ_select_session_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "binding/member_static_type.h"
#include "binding/native_conversion.h"
#include "format_log/string_utils.h"

namespace vek {
namespace {

// Taken off the remaining time for the adjusted values: 30000 ms left become 29997, so the
// adjusted seconds read 29 while the plain ones read 30.
constexpr int64_t kAdjustedTimeMarginMillis = 3;
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kBaseSkinFactor = 1000;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Spell ids are published unsigned; a plain cast would turn -1 into 18446744073709551615, so
// negatives become 0.
uint64_t NonNegative(int32_t value) { return value < 0 ? 0 : static_cast<uint64_t>(value); }

// Cells by cellId, allied team first, so that a lookup finds what FindPlayerSelection would
// without searching both teams once per action.
std::unordered_map<int32_t, const CellV1*> IndexCells(const CellsV1& cells) {
  // The pointers refer into cells, so the index must not outlive it or survive a change to its
  // vectors. emplace keeps the entry already there, which makes the allied cell win when both
  // teams hold the same id.
  std::unordered_map<int32_t, const CellV1*> index;
  index.reserve(cells.alliedTeam.size() + cells.enemyTeam.size());
  for (const CellV1& cell : cells.alliedTeam) index.emplace(cell.cellId, &cell);
  for (const CellV1& cell : cells.enemyTeam) index.emplace(cell.cellId, &cell);
  return index;
}

ChampSelectAction PublishedAction(const ActionV1& action,
                                  const std::unordered_map<int32_t, const CellV1*>& cells) {
  ChampSelectAction published;
  published.id = action.actionId;
  published.actorCellId = action.actorCellId;
  published.championId = action.championId;
  // The type's published form must not follow the process locale, which a host may set.
  published.type = ToLowerAsciiCopy(action.type);
  published.completed = action.completed;
  if (action.type == kPickActionType) {
    const auto actor = cells.find(action.actorCellId);
    if (actor != cells.end()) {
      const CellV1& cell = *actor->second;
      const int32_t pickIntent = std::max(cell.championPickIntent, 0);
      if (cell.championId != 0) {
        published.championId = cell.championId;
      } else if (pickIntent != 0) {
        published.championId = pickIntent;
      }
    }
  }
  return published;
}

}  // namespace

int32_t WholeSecondsOfMillis(int64_t millis) {
  // Stored through volatiles, so that each step rounds to double and then to single precision
  // as the client's seconds are computed, even where a compiler would keep wider registers.
  volatile double wide = static_cast<double>(millis);
  volatile float narrow = static_cast<float>(wide);
  volatile float seconds = narrow * 0.001f;
  // floor rounds towards minus infinity, so -1 ms gives -1 second where a cast alone would give 0.
  const float floored = std::floor(static_cast<float>(seconds));
  // Casting a float outside the int32 range is undefined, so the range is tested first. The upper
  // bound is 2^31 because 2147483647 has no exact float; the lower bound itself still fits, hence
  // the strict comparison.
  if (floored >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (floored < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(floored);
}

std::optional<ChampSelectTimer> BuildChampSelectTimer(const TimestampedTbdGameDto& game) {
  if (!game.dto.has_value() || !game.dto->championSelectState.has_value()) return std::nullopt;
  const ChampionSelectStateV1& cs = *game.dto->championSelectState;
  ChampSelectTimer timer;
  timer.timeLeftInPhase = cs.currentTimeRemainingMillis;
  // At 3 ms or less, negative values included, the adjusted time is 0, while timeLeftInPhase
  // passes a negative value on.
  timer.adjustedTimeLeftInPhase = cs.currentTimeRemainingMillis > kAdjustedTimeMarginMillis
                                      ? cs.currentTimeRemainingMillis - kAdjustedTimeMarginMillis
                                      : 0;
  timer.timeLeftInPhaseInSec = WholeSecondsOfMillis(timer.timeLeftInPhase);
  timer.adjustedTimeLeftInPhaseInSec = WholeSecondsOfMillis(timer.adjustedTimeLeftInPhase);
  timer.totalTimeInPhase = cs.currentTotalTimeMillis;
  timer.phase = cs.subphase;
  timer.isInfinite = false;
  // Whole milliseconds with the remainder dropped: 15009999 ticks give 1500. Testing for a
  // positive count first keeps a negative one from wrapping to a huge unsigned value.
  timer.internalNowInEpochMs =
      game.receivedTicks > 0 ? static_cast<uint64_t>(game.receivedTicks / kTicksPerMillisecond) : 0;
  return timer;
}

ChampSelectPlayerSelection ConvertPlayerSelection(const CellV1& cell, int64_t wardSkinId) {
  ChampSelectPlayerSelection selection;
  selection.cellId = cell.cellId;
  selection.displayName = cell.summonerName;
  selection.championId = cell.championId;
  selection.summonerId = cell.summonerId;
  selection.team = cell.teamId;
  // A positive id is taken as it is and a negative one becomes 0. Zero stands for the base skin,
  // so champion 103 gives 103000; the product is formed in 64 bits, and a champion id of 3000000
  // clamps to 2147483647 instead of overflowing.
  if (cell.skinId > 0) {
    selection.selectedSkinId = cell.skinId;
  } else if (cell.skinId == 0) {
    // The champion's base skin.
    selection.selectedSkinId = ClampToInt32(int64_t{cell.championId} * kBaseSkinFactor);
  } else {
    selection.selectedSkinId = 0;
  }
  selection.wardSkinId = wardSkinId;
  selection.spell1Id = NonNegative(cell.spell1Id);
  selection.spell2Id = NonNegative(cell.spell2Id);
  if (cell.assignedPosition != kNoAssignedPosition) {
    selection.assignedPosition = cell.assignedPosition;
  }
  selection.championPickIntent = std::max(cell.championPickIntent, 0);
  return selection;
}

std::vector<ChampSelectPlayerSelection> ConvertPlayerSelections(const std::vector<CellV1>& cells,
                                                                int32_t localPlayerCellId,
                                                                int64_t selectedWardSkinId) {
  std::vector<ChampSelectPlayerSelection> selections;
  selections.reserve(cells.size());
  for (const CellV1& cell : cells) {
    selections.push_back(ConvertPlayerSelection(
        cell, cell.cellId == localPlayerCellId ? selectedWardSkinId : -1));
  }
  return selections;
}

std::optional<ChampSelectPlayerSelection> FindPlayerSelection(const ChampionSelectStateV1& cs,
                                                              int64_t cellId,
                                                              int64_t selectedWardSkinId) {
  // Pointers in the list spare a copy of both teams. cellId is 64 bits wide, so a value beyond
  // int32 matches no cell instead of being cut down to one that exists.
  for (const std::vector<CellV1>* team : {&cs.cells.alliedTeam, &cs.cells.enemyTeam}) {
    for (const CellV1& cell : *team) {
      if (cell.cellId != cellId) continue;
      return ConvertPlayerSelection(
          cell, cell.cellId == cs.localPlayerCellId ? selectedWardSkinId : -1);
    }
  }
  return std::nullopt;
}

std::vector<ChampSelectTradeContract> ConvertTrades(BindingRegistry* registry,
                                                    const std::vector<TradeV1>& trades) {
  const BindingTypeDescriptor* states =
      LookupType(MemberStaticTypeOf<ChampSelectTradeState>(), registry);
  std::vector<ChampSelectTradeContract> contracts;
  contracts.reserve(trades.size());
  for (const TradeV1& trade : trades) {
    ChampSelectTradeContract contract;
    contract.id = trade.id;
    contract.cellId = trade.cellId;
    contract.state = ChampSelectTradeState::INVALID;
    if (states != nullptr) {
      const auto named = states->enumerators.find(trade.state);
      if (named != states->enumerators.end()) {
        contract.state = static_cast<ChampSelectTradeState>(named->second.value);
      }
    }
    contracts.push_back(contract);
  }
  return contracts;
}

std::vector<BindingProperty> ConvertSessionActions(BindingRegistry* registry,
                                                   std::vector<std::vector<ActionV1>> actionSets,
                                                   const ChampionSelectStateV1& cs) {
  const BindingTypeDescriptor* descriptor =
      LookupType(MemberStaticTypeOf<ChampSelectAction>(), registry);
  const std::unordered_map<int32_t, const CellV1*> cells = IndexCells(cs.cells);
  std::vector<BindingProperty> actions(actionSets.size());
  for (size_t set = 0; set < actionSets.size(); ++set) {
    std::vector<ActionV1>& sorted = actionSets[set];
    // Sorts this function's own copy, since actionSets came by value. Actions with equal ids keep
    // their order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ActionV1& a, const ActionV1& b) {
      return a.actionId < b.actionId;
    });
    BindingProperty& list = actions[set];
    // Done before the loop over the actions, so a set without any still comes out as an empty
    // collection.
    list.MakeCollection();
    // A list holds at most kMaxElements; the service's sets are far smaller.
    list.Reserve(static_cast<uint32_t>(
        std::min<size_t>(sorted.size(), BindingProperty::kMaxElements)));
    for (const ActionV1& action : sorted) {
      if (list.Size() == BindingProperty::kMaxElements) break;
      const ChampSelectAction published = PublishedAction(action, cells);
      BindingProperty& element = list.Append();
      std::string error;
      // An action that does not convert stays an empty element of its list.
      if (!WriteStructure(element, error, &published, descriptor, registry)) element.Reset();
    }
  }
  return actions;
}

// No dot is added before the suffix because kChatDomainSuffix starts with one.
std::string ChampSelectChatRoomName(const std::string& teamChatRoomId,
                                    const std::string& domainName) {
  return teamChatRoomId + "@" + domainName + kChatDomainSuffix;
}

std::optional<ChampSelectSession> ChampSelectSessionFromState(
    BindingRegistry* registry, const TimestampedTbdGameDto& game,
    std::vector<std::vector<ActionV1>> actionSets, const std::string& domainName,
    int64_t selectedWardSkinId) {
  // An empty timer means that the game state or its champion select is absent, so this check must
  // stay ahead of the dereference of both below.
  std::optional<ChampSelectTimer> timer = BuildChampSelectTimer(game);
  if (!timer.has_value()) return std::nullopt;
  const ChampionSelectStateV1& cs = *game.dto->championSelectState;
  ChampSelectSession session;
  session.actions = ConvertSessionActions(registry, std::move(actionSets), cs);
  session.teamId = cs.teamId;
  session.chatDetails.chatRoomName = ChampSelectChatRoomName(cs.teamChatRoomId, domainName);
  session.localPlayerCellId = cs.localPlayerCellId;
  session.myTeam =
      ConvertPlayerSelections(cs.cells.alliedTeam, cs.localPlayerCellId, selectedWardSkinId);
  session.theirTeam =
      ConvertPlayerSelections(cs.cells.enemyTeam, cs.localPlayerCellId, selectedWardSkinId);
  session.timer = std::move(*timer);
  session.trades = ConvertTrades(registry, cs.trades);
  session.allowSkinSelection = cs.allowSkinSelection;
  session.allowBattleBoost = cs.battleBoostState.allowBattleBoost;
  session.allowRerolling = cs.rerollState.allowRerolling;
  session.rerollsRemaining = cs.rerollState.rerollsRemaining;
  return session;
}

}  // namespace vek
