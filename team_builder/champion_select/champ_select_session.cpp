// The champion-select session resource: created when a game state first carries a champion
// select, republished when the session built from a new state differs from the last one
// published, deleted when the champion select ends; and the ceremony timers that complete the
// ceremony pseudo-actions.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/module_timers.h"
#include "plugin_runtime/outbound_request.h"
#include "plugin_runtime/resource_events.h"
#include "team_builder/champion_select/ceremonies.h"
#include "team_builder/champion_select/champ_select_paths.h"
#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/champion_select/timer_deadline.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {
namespace {

constexpr size_t kRecentChampSelectTeamIdCount = 5;
constexpr size_t kCompletedCeremonyBuckets = 8;

// The champion select of previous has ended.
void EndChampSelect(LobbyTeamBuilderModule& module, const ChampionSelectStateV1& previous) {
  module.outstandingUxTimers = 0;
  module.uxShowPending = false;
  module.timedCeremonyActionId = -1;
  std::unordered_set<int32_t> completed(kCompletedCeremonyBuckets);
  completed.max_load_factor(1.0f);
  module.completedCeremonyActionIds.swap(completed);
  // The next champion select's actions may reuse this one's ids.
  module.timedActionIds.clear();
  // Ceremony timers cannot be cancelled: numbering the next champion select's ceremonies past
  // this one's keeps a late timer from completing one of them.
  module.ceremonyActionIdBase = NextCeremonyActionIdBase(module.ceremonyActionIdBase, previous);

  module.teamBoost.reset();
  module.PublishResourceDeleted(kChampSelectTeamBoostPath);
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "Deleting champ select session.");
  module.PublishResourceDeleted(kChampSelectSessionPath);
  module.SendResourceEvent(PluginResourceEventType::Update, kChampSelectImplementationActivePath,
                           false);
}

void StartChampSelect(LobbyTeamBuilderModule& module, const TimestampedTbdGameDto& previous,
                      const TimestampedTbdGameDto& current) {
  const std::string teamId = current.dto->championSelectState->teamId;
  std::deque<std::string>& recent = module.recentChampSelectTeamIds;
  if (std::find(recent.begin(), recent.end(), teamId) != recent.end()) {
    PluginLog(kLogLevelAlways, kLogGroupDbg, 0,
              "Received out-of-date TB champ select dto while in matchmaking.");
    return;
  }

  // Answered on a later turn; until then the session shows the last known ward skin.
  module.RequestSelectedWardSkin();
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "Creating champ select session.");
  module.SendResourceEvent(PluginResourceEventType::Update, kChampSelectImplementationActivePath,
                           true);
  module.SendResourceEvent(PluginResourceEventType::Create, kChampSelectSessionPath,
                           module.BuildChampSelectSession(current));

  // The boost gets its buyer and unlock mode at its first refresh.
  module.teamBoost = std::make_unique<TeamBoost>();
  module.teamBoost->price = current.dto->championSelectState->battleBoostState.cost;
  module.SendResourceEvent(PluginResourceEventType::Create, kChampSelectTeamBoostPath,
                           *module.teamBoost);

  module.UpdateChampSelectTimersAndActions(previous, current);
  // Gameflow is told; nothing here depends on its answer.
  (void)module.HttpRequest(HttpMethod::Post, kGameflowSessionEventPath,
                           std::string(kEnteredChampSelectEvent));

  if (recent.size() >= kRecentChampSelectTeamIdCount) recent.pop_back();
  recent.push_front(teamId);
}

}  // namespace

std::optional<ChampSelectSession> LobbyTeamBuilderModule::BuildChampSelectSession(
    const TimestampedTbdGameDto& game) {
  if (!HasChampionSelect(game)) return std::nullopt;
  const ChampionSelectStateV1& cs = *game.dto->championSelectState;
  std::vector<std::vector<ActionV1>> actionSets =
      ConvertCeremonies(bindingRegistry, completedCeremonyActionIds, ceremonyActionIdBase, cs);

  std::optional<CeremonyTimerStart> ceremony = FindCeremonyTimerToStart(
      cs.subphase, actionSets, timedCeremonyActionId, ceremonyActionIdBase, timedActionIds);
  if (ceremony.has_value()) {
    timedCeremonyActionId = ceremony->actionId;
    timedActionIds.insert(ceremony->actionId);
    const int32_t actionId = ceremony->actionId;
    StartTimer(
        ceremony->name, [this, actionId] { OnCeremonyTimerElapsed(actionId); },
        DeadlineAfterMillis(SteadyClockNanoseconds(), ceremony->durationMillis));
  }

  return ChampSelectSessionFromState(bindingRegistry, game, std::move(actionSets),
                                     champSelectDomainName, selectedWardSkinId);
}

void LobbyTeamBuilderModule::UpdateChampSelectSession(const TimestampedTbdGameDto& previous,
                                                      const TimestampedTbdGameDto& current) {
  const bool had = HasChampionSelect(previous);
  const bool has = HasChampionSelect(current);
  if (had && has) {
    std::optional<ChampSelectSession> session = BuildChampSelectSession(current);
    const bool changed = session.has_value() != publishedChampSelectSession.has_value() ||
                         (session.has_value() && !(*session == *publishedChampSelectSession));
    if (!changed) return;
    publishedChampSelectSession = std::move(session);
    SendResourceEvent(PluginResourceEventType::Update, kChampSelectSessionPath,
                      publishedChampSelectSession);
    UpdateChampSelectTimersAndActions(previous, current);
  } else if (had) {
    EndChampSelect(*this, *previous.dto->championSelectState);
  } else if (has) {
    StartChampSelect(*this, previous, current);
  }
}

void LobbyTeamBuilderModule::OnCeremonyTimerElapsed(int32_t actionId) {
  completedCeremonyActionIds.insert(actionId);
  // A timer of an ended champion select may fire while the next one's ceremony is timed:
  // that ceremony's timer still runs.
  if (timedCeremonyActionId == actionId) timedCeremonyActionId = -1;
  // Building may start the next ceremony's timer.
  SendResourceEvent(PluginResourceEventType::Update, kChampSelectSessionPath,
                    BuildChampSelectSession(latestGameDto));
}

void LobbyTeamBuilderModule::OnChampSelectDomainName(
    const TypedResourceEvent<BindingProperty>& event) {
  std::string domainName = event.value.AsString();
  champSelectDomainName = domainName.empty() ? DefaultChampSelectDomainName : std::move(domainName);
}

}  // namespace vek
