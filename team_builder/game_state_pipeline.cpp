// Every game state, pushed or replied, passes here: stale and invalid states are dropped, a
// missed matchmaking phase is filled in, the resources are recomputed from the stored and the
// incoming state in their fixed order, and the incoming state is stored.
#include <string>
#include <utility>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "platform/system_time.h"
#include "plugin_runtime/module_timers.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/phase_names.h"
#include "team_builder/service_gateway.h"

namespace vek {
namespace {

constexpr char kRetrieveLatestTimerName[] = "vek-lobby-team-builder.retrieve-latest-tbd-game-dto";
constexpr uint64_t kRetrieveLatestDelayNanoseconds = 3'000'000'000;
constexpr char kTemporaryErrorText[] = "TEMPORARY_ERROR_CONSIDER_RETRY";

bool IsOutOfDate(const TbdGameDtoV1& incoming, const TimestampedTbdGameDto& stored,
                 const std::set<std::string>& abandonedLobbyIds) {
  if (incoming.counter <= 0) return false;
  if (incoming.premadeState.has_value() &&
      abandonedLobbyIds.count(incoming.premadeState->draftPremadeId) != 0) {
    return true;
  }
  return stored.dto.has_value() && incoming.counter < stored.dto->counter;
}

const std::string& PhaseOf(const TimestampedTbdGameDto& state) {
  static const std::string kNoPhase;
  return state.dto.has_value() ? state.dto->phaseName : kNoPhase;
}

const std::string& PremadeIdOf(const TimestampedTbdGameDto& state) {
  static const std::string kNoPremade;
  if (!state.dto.has_value() || !state.dto->premadeState.has_value()) return kNoPremade;
  return state.dto->premadeState->draftPremadeId;
}

}  // namespace

void LobbyTeamBuilderModule::OnTbdGameDto(TbdGameDtoV1 game) {
  UpdateFromTbdGameDto(TimestampedTbdGameDto{std::move(game), platform::SystemTimeTicks()});
}

void LobbyTeamBuilderModule::UpdateFromTbdGameDto(TimestampedTbdGameDto incoming) {
  if (incoming.dto.has_value()) {
    if (IsOutOfDate(*incoming.dto, latestGameDto, abandonedLobbyInvitationIds)) {
      PluginLog(kLogLevelOkay, kLogGroupGen, 0, "Received out-of-date TB dto.");
      return;
    }
    if (incoming.dto->queueId == -1) {
      PluginLog(kLogLevelOkay, kLogGroupGen, 0, "Received invalid TB dto.");
      return;
    }
  }

  // The stored state moves out for the span of the update. Publishing calls out to the host (a
  // champion select's start even sends a service request), and a host may deliver other work
  // inside such a call: whatever runs then must not pull the previous state from under us.
  const TimestampedTbdGameDto previous = std::exchange(latestGameDto, TimestampedTbdGameDto{});
  const std::string& previousPhase = PhaseOf(previous);
  if (previousPhase != kMatchmakingPhase && previousPhase != kAfkCheckPhase &&
      incoming.dto.has_value() && incoming.dto->phaseName == kAfkCheckPhase) {
    PluginLog(kLogLevelWarn, kLogGroupDbg, 0,
              "Missed MATCHMAKING phase, but found AFK_CHECK.  Artificially creating MATCHMAKING "
              "event\n    previous phase  : %s\n    previous premade: %s\n    current phase   : "
              "%s\n    current premade : %s",
              previousPhase.c_str(), PremadeIdOf(previous).c_str(),
              incoming.dto->phaseName.c_str(), PremadeIdOf(incoming).c_str());
    TimestampedTbdGameDto synthetic;
    synthetic.dto.emplace();
    synthetic.dto->phaseName = kMatchmakingPhase;
    synthetic.dto->queueId = incoming.dto->queueId;
    synthetic.receivedTicks = platform::SystemTimeTicks();
    PublishMatchmakingSearch(previous, synthetic);
  }

  if (!incoming.dto.has_value()) {
    currentLobbyId.clear();
  } else if (incoming.dto->premadeState.has_value()) {
    currentLobbyId = incoming.dto->premadeState->draftPremadeId;
  }

  PublishLobby(previous, incoming);
  PublishMatchmakingSearch(previous, incoming);
  UpdateChampSelectSession(previous, incoming);
  UpdateChampSelectInventory(incoming);

  latestGameDto = std::move(incoming);
  if (latestGameDto.dto.has_value() && latestGameDto.dto->premadeState.has_value()) {
    TbLobbyPremadeStateResource& premade = *latestGameDto.dto->premadeState;
    premade.backwardsToPremadeTransitionReason.backwardsTransitionReason.clear();
    lastPremadeState = premade;
  }
}

void LobbyTeamBuilderModule::RetrieveLatestTbdGameDto() {
  if (!latestGameDto.dto.has_value()) return;
  MaybeType<Failure, TbdGameDtoV1> latest =
      CallTeamBuilderService<TbdGameDtoV1>("retrieveLatestTbdGameDtoV1", BindingProperty());
  if (latest.HasValue()) {
    PluginLog(kLogLevelAlways, kLogGroupDbg, 0,
              "Successfully retrieved latest TB dto on reconnect.");
    retrievingLatestGameDto = true;
    OnTbdGameDto(latest.Value());
    retrievingLatestGameDto = false;
    return;
  }

  const std::string text = latest.GetFailure().Message();
  bool retry = false;
  if (text.find(kTemporaryErrorText) != std::string::npos) {
    retry = true;
  } else {
    PluginLog(kLogLevelWarn, kLogGroupDbg, 0, "Failed to get latest TB dto: %s", text.c_str());
    retry = reconnectRetryCount == 0;
  }
  ++reconnectRetryCount;
  if (retry) {
    StartTimer(
        kRetrieveLatestTimerName, [this] { RetrieveLatestTbdGameDto(); },
        SteadyClockNanoseconds() + kRetrieveLatestDelayNanoseconds);
  }
}

}  // namespace vek
