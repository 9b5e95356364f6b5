// Champion select as the service runs it: the cells and action sets, the steps from PLANNING
// through the sets and ceremonies to FINALIZATION and the game's start, the simulated players'
// bans and picks, the trades they offer and answer, and dodges.
#include "host/simulated_team_builder/machine.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vek {

using namespace team_builder_service_detail;

namespace {

constexpr int32_t kCellsPerTeam = 5;
constexpr uint64_t kFillerSummonerIdBase = 3000;

}  // namespace

bool Machine::InChampSelect() const {
  return run.has_value() && InPhase(kChampionSelect) && state.championSelectState.has_value();
}

DevTbdCell Machine::CellOf(int32_t cellId, std::string summonerName, uint64_t summonerId) {
  DevTbdCell cell;
  cell.teamId = cellId < kCellsPerTeam ? 1 : 2;
  cell.cellId = cellId;
  cell.summonerName = std::move(summonerName);
  cell.summonerId = summonerId;
  cell.spell1Id = 4;
  cell.spell2Id = 7;
  return cell;
}

DevTbdCells Machine::CellsOfTeams() const {
  DevTbdCells cells;
  for (int32_t cellId = 0; cellId < kCellsPerTeam; ++cellId) {
    const DevTbdSlot* slot = premade.has_value() ? premade->FindSlot(cellId) : nullptr;
    cells.alliedTeam.push_back(slot != nullptr
                                   ? CellOf(cellId, slot->summonerName, slot->summonerId)
                                   : CellOf(cellId, "Ally" + std::to_string(cellId),
                                            kFillerSummonerIdBase + static_cast<uint64_t>(cellId)));
  }
  for (int32_t cellId = kCellsPerTeam; cellId < 2 * kCellsPerTeam; ++cellId) {
    cells.enemyTeam.push_back(CellOf(cellId, "Enemy" + std::to_string(cellId),
                                     kFillerSummonerIdBase + static_cast<uint64_t>(cellId)));
  }
  return cells;
}

std::vector<std::vector<DevTbdAction>> Machine::ActionSets(bool bans) {
  std::vector<std::vector<int32_t>> actors;
  if (bans) actors.push_back({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const size_t firstPick = actors.size();
  for (std::vector<int32_t> picks :
       {std::vector<int32_t>{0}, {5, 6}, {1, 2}, {7, 8}, {3, 4}, {9}}) {
    actors.push_back(std::move(picks));
  }
  std::vector<std::vector<DevTbdAction>> sets;
  int32_t actionId = 1;
  for (size_t index = 0; index < actors.size(); ++index) {
    std::vector<DevTbdAction> set;
    for (int32_t actor : actors[index]) {
      DevTbdAction action;
      action.actionId = actionId++;
      action.actorCellId = actor;
      action.type = index < firstPick ? kBan : kPick;
      set.push_back(std::move(action));
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

void Machine::BeginChampSelect(const DevChampSelectOptions& csOptions, double now) {
  ForgetTransitionReasons();
  state.phaseName = kChampionSelect;
  state.afkCheckState.reset();
  state.matchmakingState.reset();
  run.emplace();
  run->options = csOptions;
  run->number = ++champSelectsStarted;

  DevTbdChampionSelectState cs;
  cs.teamId = csOptions.teamId.empty() ? "team-" + std::to_string(run->number) : csOptions.teamId;
  cs.teamChatRoomId = "room-" + cs.teamId;
  cs.actionSetList = ActionSets(csOptions.bans);
  if (csOptions.ceremonies) {
    if (csOptions.bans)
      cs.ceremoniesByActionSetIndex["1"] = {{"BAN_REVEAL", csOptions.ceremonyMillis}};
    cs.ceremoniesByActionSetIndex[std::to_string(cs.actionSetList.size())] = {
        {"TEAM_REVEAL", csOptions.ceremonyMillis}, {"SKIN_REVEAL", csOptions.ceremonyMillis}};
  }
  cs.cells = CellsOfTeams();
  cs.localPlayerCellId = premade.has_value() ? premade->localPlayerSlotId : 0;
  cs.allowOptingOutOfBanning = csOptions.allowOptingOutOfBanning;
  cs.rerollState = csOptions.reroll;
  cs.battleBoostState.allowBattleBoost = csOptions.allowBattleBoost;
  cs.battleBoostState.cost = csOptions.boostCost;
  state.championSelectState = std::move(cs);
  if (DevTbdCell* local = LocalCell(); local != nullptr) {
    const std::vector<int32_t>& spells = options.inventory.initialSpellIds;
    local->spell1Id = spells.size() > 0 ? spells[0] : 0;
    local->spell2Id = spells.size() > 1 ? spells[1] : 0;
  }
  if (csOptions.planningMillis > 0) {
    EnterStep(ChampSelectRun::Step::kPlanning, -1, csOptions.planningMillis, now);
  } else {
    StartSetOrCeremony(0, now);
  }
}

void Machine::EnterStep(ChampSelectRun::Step step, int32_t setIndex, int64_t millis, double now) {
  ++epoch;  // the last step's timers lapse
  run->step = step;
  run->stepStartedAt = now;
  run->stepMillis = std::max<int64_t>(0, millis);
  DevTbdChampionSelectState& cs = Cs();
  switch (step) {
    case ChampSelectRun::Step::kPlanning:
      cs.subphase = kPlanning;
      break;
    case ChampSelectRun::Step::kActionSet:
    case ChampSelectRun::Step::kCeremony:
      cs.subphase = kBanPick;
      break;
    case ChampSelectRun::Step::kFinalization:
      cs.subphase = kFinalization;
      break;
  }
  if (step != ChampSelectRun::Step::kCeremony) run->setIndex = setIndex;
  cs.currentActionSetIndex = run->setIndex;
}

void Machine::StartSetOrCeremony(int32_t index, double now) {
  DevTbdChampionSelectState& cs = Cs();
  auto ceremonies = cs.ceremoniesByActionSetIndex.find(std::to_string(index));
  if (ceremonies != cs.ceremoniesByActionSetIndex.end() && !ceremonies->second.empty() &&
      !(run->step == ChampSelectRun::Step::kCeremony && run->pendingSet == index)) {
    int64_t millis = 0;
    for (const DevTbdCeremony& ceremony : ceremonies->second) {
      millis += std::clamp<int64_t>(ceremony.duration, 0, INT32_MAX);
    }
    run->pendingSet = index;
    EnterStep(ChampSelectRun::Step::kCeremony, -1, millis, now);
    return;
  }
  if (index >= 0 && static_cast<size_t>(index) < cs.actionSetList.size()) {
    EnterStep(ChampSelectRun::Step::kActionSet, index, run->options.actionSetMillis, now);
    return;
  }
  EnterFinalization(now);
}

void Machine::EnterFinalization(double now) {
  EnterStep(ChampSelectRun::Step::kFinalization, run->setIndex, run->options.finalizationMillis,
            now);
  DevTbdChampionSelectState& cs = Cs();
  cs.trades.clear();
  for (const DevTbdCell& cell : cs.cells.alliedTeam) {
    if (cell.cellId != cs.localPlayerCellId) {
      cs.trades.push_back({1 + cell.cellId, cell.cellId, kAvailable});
    }
  }
}

bool Machine::SetComplete(int32_t index) {
  const std::vector<std::vector<DevTbdAction>>& sets = Cs().actionSetList;
  if (index < 0 || static_cast<size_t>(index) >= sets.size()) return true;
  return std::all_of(sets[index].begin(), sets[index].end(),
                     [](const DevTbdAction& action) { return action.completed; });
}

void Machine::AdvanceStep(double now) {
  switch (run->step) {
    case ChampSelectRun::Step::kPlanning:
      StartSetOrCeremony(0, now);
      break;
    case ChampSelectRun::Step::kCeremony:
      StartSetOrCeremony(run->pendingSet, now);
      break;
    case ChampSelectRun::Step::kActionSet:
      StartSetOrCeremony(run->setIndex + 1, now);
      break;
    case ChampSelectRun::Step::kFinalization:
      break;
  }
}

void Machine::SkipCompletedSets(double now) {
  for (size_t guard = 0; guard <= 2 * Cs().actionSetList.size() + 2; ++guard) {
    if (run->step != ChampSelectRun::Step::kActionSet || !SetComplete(run->setIndex)) break;
    AdvanceStep(now);
  }
}

std::vector<Outcome::Timer> Machine::StepTimers() const {
  std::vector<Outcome::Timer> timers;
  const double stepSeconds = static_cast<double>(run->stepMillis) / 1000.0;
  if (run->step == ChampSelectRun::Step::kActionSet) {
    timers.push_back({std::clamp(run->options.simulatedActionSeconds, 0.0, stepSeconds),
                      kSimulatedActions, epoch});
  }
  if (run->step == ChampSelectRun::Step::kFinalization && run->options.tradeOfferCellId) {
    timers.push_back(
        {std::clamp(run->options.tradeOfferSeconds, 0.0, stepSeconds), kTradeOffer, epoch});
  }
  timers.push_back({stepSeconds, kChampSelectStepEnd, epoch});
  return timers;
}

bool Machine::Banned(int32_t championId) {
  for (const std::vector<DevTbdAction>& set : Cs().actionSetList) {
    for (const DevTbdAction& action : set) {
      if (action.type == kBan && action.completed && action.championId == championId) {
        return true;
      }
    }
  }
  return false;
}

bool Machine::PickedByAnother(int32_t championId, int32_t cellId) {
  for (const std::vector<DevTbdCell>* team : {&Cs().cells.alliedTeam, &Cs().cells.enemyTeam}) {
    for (const DevTbdCell& cell : *team) {
      if (cell.cellId != cellId && cell.championId == championId) return true;
    }
  }
  return false;
}

bool Machine::Disabled(int32_t championId) const {
  const std::vector<int32_t>& disabled = options.inventory.disabledChampionIds;
  return std::find(disabled.begin(), disabled.end(), championId) != disabled.end();
}

bool Machine::LocalMayPick(int32_t championId, int32_t cellId) {
  const std::vector<int32_t>& owned = options.inventory.allChampionIds;
  return championId != 0 && std::find(owned.begin(), owned.end(), championId) != owned.end() &&
         !Disabled(championId) && !Banned(championId) && !PickedByAnother(championId, cellId);
}

int32_t Machine::FirstLocalPick(int32_t cellId, int32_t except) {
  for (int32_t championId : options.inventory.allChampionIds) {
    if (championId != except && LocalMayPick(championId, cellId)) return championId;
  }
  return 0;
}

void Machine::CompleteAction(DevTbdAction& action) {
  action.completed = true;
  if (action.type != kPick) return;
  DevTbdCell* cell = Cs().FindCell(action.actorCellId);
  if (cell == nullptr) return;
  cell->championId = action.championId;
  cell->championPickIntent = 0;
  cell->skinId = 0;
  if (cell->cellId == Cs().localPlayerCellId) {
    const auto& lastSkins = options.inventory.lastSelectedSkinIdByChampionId;
    auto skin = lastSkins.find(std::to_string(action.championId));
    if (skin != lastSkins.end()) cell->skinId = skin->second;
  }
}

bool Machine::CompleteOpenActions(bool timeUp) {
  if (run->step != ChampSelectRun::Step::kActionSet) return false;
  bool completed = false;
  const int32_t localCellId = Cs().localPlayerCellId;
  std::vector<DevTbdAction>& set = Cs().actionSetList[static_cast<size_t>(run->setIndex)];
  for (DevTbdAction& action : set) {
    if (action.completed) continue;
    const bool local = action.actorCellId == localCellId;
    if (local && !timeUp) continue;
    if (action.type == kPick) {
      if (local) {
        const DevTbdCell* cell = LocalCell();
        const int32_t intent = cell != nullptr ? cell->championPickIntent : 0;
        if (!LocalMayPick(action.championId, localCellId)) {
          action.championId =
              LocalMayPick(intent, localCellId) ? intent : FirstLocalPick(localCellId);
        }
      } else {
        action.championId = SimulatedPick(action.actorCellId);
      }
    } else if (action.type == kBan && !local) {
      const std::vector<int32_t>& bans = run->options.bannedChampionIds;
      action.championId = run->simulatedBans < bans.size() ? bans[run->simulatedBans] : 0;
      ++run->simulatedBans;
    }
    CompleteAction(action);
    completed = true;
  }
  return completed;
}

int32_t Machine::SimulatedPick(int32_t cellId) {
  const DevTbdCell* local = LocalCell();
  const int32_t localIntent = local != nullptr ? local->championPickIntent : 0;
  for (int32_t championId : run->options.simulatedPickPool) {
    if (championId != localIntent && !Disabled(championId) && !Banned(championId) &&
        !PickedByAnother(championId, cellId)) {
      return championId;
    }
  }
  return 0;
}

Outcome Machine::MoveOn(double now) {
  const uint64_t before = epoch;
  if (run->step == ChampSelectRun::Step::kActionSet && SetComplete(run->setIndex)) {
    AdvanceStep(now);
    SkipCompletedSets(now);
  }
  Outcome outcome;
  if (epoch != before) outcome.timers = StepTimers();
  return outcome;
}

Outcome Machine::StartGame() {
  EndSession();
  ++gamesStarted;
  Outcome outcome;
  outcome.changed = true;
  outcome.gameStarted = true;
  return outcome;
}

Outcome Machine::StepEnded(double now) {
  if (!InChampSelect()) return Outcome{};
  if (run->step == ChampSelectRun::Step::kFinalization) return StartGame();
  CompleteOpenActions(true);
  AdvanceStep(now);
  SkipCompletedSets(now);
  Outcome outcome = Pushed(Commit(now));
  outcome.timers = StepTimers();
  return outcome;
}

Outcome Machine::SimulatedActions(double now) {
  if (!InChampSelect() || run->step != ChampSelectRun::Step::kActionSet) return Outcome{};
  if (!CompleteOpenActions(false)) return Outcome{};  // only the local player acts in it
  Outcome moved = MoveOn(now);
  Outcome outcome = Pushed(Commit(now));
  outcome.Append(std::move(moved));
  return outcome;
}

void Machine::SwapChampions(int32_t cellId) {
  DevTbdCell* local = LocalCell();
  DevTbdCell* other = Cs().FindCell(cellId);
  if (local == nullptr || other == nullptr) return;
  std::swap(local->championId, other->championId);
  local->skinId = 0;
  other->skinId = 0;
}

Outcome Machine::TradeOffered(double now) {
  if (!InChampSelect() || !run->options.tradeOfferCellId.has_value()) return Outcome{};
  for (DevTbdTrade& trade : Cs().trades) {
    if (trade.cellId == *run->options.tradeOfferCellId && trade.state == kAvailable) {
      trade.state = kReceived;
      return Pushed(Commit(now));
    }
  }
  return Outcome{};
}

Outcome Machine::TradeAnswered(int32_t tradeId, double now) {
  DevTbdTrade* trade = InChampSelect() ? Cs().FindTrade(tradeId) : nullptr;
  if (trade == nullptr || trade->state != kSent) return Outcome{};
  trade->state = kAvailable;
  if (run->options.acceptTradeRequests) SwapChampions(trade->cellId);
  return Pushed(Commit(now));
}

Outcome Machine::DodgeBy(uint64_t summonerId, double now) {
  if (!InChampSelect()) return Outcome{};
  const bool announce = run->options.announceDodge;
  std::vector<int32_t> slotIds;
  if (premade.has_value()) {
    if (const DevTbdSlot* dodger = premade->FindSummoner(summonerId); dodger != nullptr) {
      slotIds.push_back(dodger->slotId);
    }
  }
  EnterPhase(kDraftPremade);
  state.afkCheckState.reset();
  state.matchmakingState.reset();
  if (premade.has_value()) {
    premade->backwardsTransitionReason = kPlayerLeftChampSelect;
    premade->backwardsTransitionSlotIds = std::move(slotIds);
  }
  Outcome outcome;
  if (announce) {
    outcome.pushes.push_back(
        {kRemovedMethod, DevRemovedFromServiceJson(kPremadeCreatedByParties, kPlayerLeftChampSelect,
                                                   {summonerId})});
  }
  outcome.Append(Pushed(Commit(now)));
  return outcome;
}

void DevTeamBuilderService::SetChampSelect(std::optional<DevChampSelectOptions> options) {
  std::lock_guard lock(mutex_);
  machine_->champSelectOptions = std::move(options);
}

bool DevTeamBuilderService::Dodge(uint64_t summonerId) {
  return Change([summonerId](Machine& machine, double now) {
           return machine.DodgeBy(summonerId, now);
         })
      .changed;
}

void DevTeamBuilderService::SetOnGameStart(std::function<void()> start) {
  std::lock_guard lock(mutex_);
  onGameStart_ = std::move(start);
}

uint32_t DevTeamBuilderService::GamesStarted() const {
  std::lock_guard lock(mutex_);
  return machine_->gamesStarted;
}

}  // namespace vek
