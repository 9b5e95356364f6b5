// The work that follows a change of the champion-select session: the team boost and the
// bannable list when their inputs change, the window-show request when the local player's turn
// begins, and the window-show timers, whose callback shows the window if its phase still runs.
#include <algorithm>
#include <climits>
#include <string>

#include "format_log/format.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/local_api/route_result.h"
#include "plugin_runtime/module_timers.h"
#include "plugin_runtime/outbound_request.h"
#include "plugin_runtime/resource_events.h"
#include "team_builder/champion_select/champ_select_paths.h"
#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/champion_select/inventory_views.h"
#include "team_builder/champion_select/timer_deadline.h"
#include "team_builder/champion_select/ux_show_rules.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {
namespace {

// The lower 32 bits, as the log lines show millisecond counts.
int LowWord(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

void ArmUxTimer(LobbyTeamBuilderModule& module, const std::string& phase,
                int64_t remainingMillis) {
  const std::optional<int64_t> delay = UxTimerDelayMillis(remainingMillis);
  if (!delay.has_value()) return;
  ++module.uxTimerSequence;
  const std::string name = Format(kUxTimerNameFormat, module.uxTimerSequence);
  ++module.outstandingUxTimers;
  module.uxShowPending = true;
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "Creating ux timer %s to show for phase %s in %d ms",
            name.c_str(), phase.c_str(), LowWord(*delay));
  module.StartTimer(
      name, [&module, phase, name] { module.OnUxTimer(phase, name); },
      DeadlineAfterMillis(SteadyClockNanoseconds(), *delay));
}

}  // namespace

void LobbyTeamBuilderModule::UpdateChampSelectTimersAndActions(
    const TimestampedTbdGameDto& previous, const TimestampedTbdGameDto& current) {
  if (!HasChampionSelect(current)) return;
  const ChampionSelectStateV1& cs = *current.dto->championSelectState;
  const ChampionSelectStateV1* before =
      HasChampionSelect(previous) ? &*previous.dto->championSelectState : nullptr;
  // Copies: the window-show request below goes to the host.
  const std::string newPhase = cs.subphase;
  const std::string oldPhase = before != nullptr ? before->subphase : std::string();
  const int64_t remainingMillis = cs.currentTimeRemainingMillis;

  if (TeamBoostInputsChanged(before != nullptr ? &before->battleBoostState : nullptr,
                             cs.battleBoostState)) {
    PublishTeamBoost(cs);
  }

  if (cs.allowOptingOutOfBanning != allowOptingOutOfBanning) {
    allowOptingOutOfBanning = cs.allowOptingOutOfBanning;
    RouteResult<ChampSelectBannableChampions> bannable =
        ComputeBannableChampionIds(cs.actionSetList, inventory, allowOptingOutOfBanning);
    if (bannable.response.ok) {
      SendResourceEvent(PluginResourceEventType::Update, kChampSelectBannableChampionsPath,
                        bannable.value);
    }
  }

  bool showRequested = false;
  switch (FindLocalPlayerTurn(before, cs)) {
    case LocalPlayerTurn::OutOfBounds:
      PluginLog(kLogLevelOkay, kLogGroupGen, 0,
                "Received an out-of-bounds action set index in phase %s: %d (out of %d)",
                newPhase.c_str(), cs.currentActionSetIndex,
                static_cast<int>(std::min<size_t>(cs.actionSetList.size(), INT_MAX)));
      break;
    case LocalPlayerTurn::LocalPlayer:
      // The client is asked to show its window; nothing here depends on its answer.
      (void)HttpRequest(HttpMethod::Post, kUxShowPath);
      showRequested = true;
      break;
    case LocalPlayerTurn::Unchanged:
    case LocalPlayerTurn::OtherPlayers:
      break;
  }

  if (newPhase != oldPhase) {
    PluginLog(kLogLevelAlways, kLogGroupDbg, 0,
              "Timer phase changed, resetting outstanding timer count to 0, phase ends in %d ms.",
              LowWord(remainingMillis));
    outstandingUxTimers = 0;
  }
  if (ShouldArmUxTimer(oldPhase, newPhase, showRequested)) {
    ArmUxTimer(*this, newPhase, remainingMillis);
  }
}

void LobbyTeamBuilderModule::OnUxTimer(const std::string& phase, const std::string& name) {
  const std::string currentPhase =
      HasChampionSelect(latestGameDto) ? latestGameDto.dto->championSelectState->subphase
                                       : std::string();
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0,
            "Ux timer %s triggered: timer phase=%s, current phase=%s, outstanding timers: %u, "
            "should show=%s",
            name.c_str(), phase.c_str(), currentPhase.c_str(), outstandingUxTimers,
            uxShowPending ? "true" : "false");
  // A timer armed in an earlier phase neither shows the window nor counts down.
  if (currentPhase != phase) return;
  if (uxShowPending && outstandingUxTimers == 1) {
    PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "Showing ux timer: %s", name.c_str());
    (void)HttpRequest(HttpMethod::Post, kUxShowPath);  // as above, the answer is not read
    uxShowPending = false;
  }
  // A timer of an ended champion select can fire in a new one's phase of the same name after
  // the count was reset; the count stays at 0 rather than wrapping.
  if (outstandingUxTimers > 0) --outstandingUxTimers;
}

}  // namespace vek
