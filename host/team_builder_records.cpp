#include "host/team_builder_records.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <type_traits>

namespace vek {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void Key(JsonWriter& out, const char* name) {
  out.Key(name);
}

void Text(JsonWriter& out, const char* name, const std::string& value) {
  out.Key(name);
  out.String(value);
}

void Flag(JsonWriter& out, const char* name, bool value) {
  out.Key(name);
  out.Bool(value);
}

template <typename T>
void Numbers(JsonWriter& out, const char* name, const std::vector<T>& values) {
  out.Key(name);
  out.StartArray();
  for (T value : values) {
    if constexpr (std::is_same_v<T, uint64_t>) {
      out.Uint64(value);
    } else {
      out.Int(value);
    }
  }
  out.EndArray();
}

void Texts(JsonWriter& out, const char* name, const std::vector<std::string>& values) {
  out.Key(name);
  out.StartArray();
  for (const std::string& value : values) out.String(value);
  out.EndArray();
}

void WriteSlot(JsonWriter& out, const DevTbdSlot& slot) {
  out.StartObject();
  Key(out, "slotId");
  out.Int(slot.slotId);
  Text(out, "summonerName", slot.summonerName);
  Key(out, "summonerId");
  out.Uint64(slot.summonerId);
  Texts(out, "draftPositionPreferences", slot.draftPositionPreferences);
  if (slot.excludedPositionPreference.has_value()) {
    Text(out, "excludedPositionPreference", *slot.excludedPositionPreference);
  }
  Flag(out, "showPositionExcluder", slot.showPositionExcluder);
  Flag(out, "autoFillEligible", slot.autoFillEligible);
  Flag(out, "autoFillProtectedForStreaking", slot.autoFillProtectedForStreaking);
  Flag(out, "autoFillProtectedForPromos", slot.autoFillProtectedForPromos);
  Flag(out, "autoFillProtectedForSoloing", slot.autoFillProtectedForSoloing);
  out.EndObject();
}

void WritePremade(JsonWriter& out, const DevTbdPremadeState& premade) {
  out.StartObject();
  Key(out, "timer");
  out.Int64(premade.timer);
  Text(out, "draftPremadeId", premade.draftPremadeId);
  Text(out, "premadeChatRoomId", premade.premadeChatRoomId);
  Key(out, "captainSlotId");
  out.Int(premade.captainSlotId);
  Flag(out, "showPositionSelector", premade.showPositionSelector);
  Flag(out, "showPositionExcluder", premade.showPositionExcluder);
  Flag(out, "readyToMatchmake", premade.readyToMatchmake);
  Key(out, "draftSlots");
  out.StartArray();
  for (const DevTbdSlot& slot : premade.draftSlots) WriteSlot(out, slot);
  out.EndArray();
  Texts(out, "playableDraftPositions", premade.playableDraftPositions);
  Key(out, "localPlayerSlotId");
  out.Int(premade.localPlayerSlotId);
  Key(out, "backwardsToPremadeTransitionReason");
  out.StartObject();
  Text(out, "backwardsTransitionReason", premade.backwardsTransitionReason);
  Numbers(out, "slotIds", premade.backwardsTransitionSlotIds);
  out.EndObject();
  Flag(out, "autoFillEligible", premade.autoFillEligible);
  Flag(out, "autoFillProtectedForStreaking", premade.autoFillProtectedForStreaking);
  Flag(out, "autoFillProtectedForPromos", premade.autoFillProtectedForPromos);
  Key(out, "readyState");
  out.StartObject();
  Flag(out, "readyToMatchmake", premade.readyState.readyToMatchmake);
  Flag(out, "premadeSizeAllowed", premade.readyState.premadeSizeAllowed);
  Flag(out, "requiredPositionCoverageMet", premade.readyState.requiredPositionCoverageMet);
  Numbers(out, "allowablePremadeSizes", premade.readyState.allowablePremadeSizes);
  out.EndObject();
  out.EndObject();
}

void WriteInventory(JsonWriter& out, const DevTbdInventory& inventory) {
  out.StartObject();
  Key(out, "lastSelectedSkinIdByChampionId");
  out.StartObject();
  for (const auto& [championId, skinId] : inventory.lastSelectedSkinIdByChampionId) {
    out.Key(championId.data(), static_cast<rapidjson::SizeType>(championId.size()));
    out.Int(skinId);
  }
  out.EndObject();
  Numbers(out, "skinIds", inventory.skinIds);
  Numbers(out, "spellIds", inventory.spellIds);
  Numbers(out, "initialSpellIds", inventory.initialSpellIds);
  Numbers(out, "allChampionIds", inventory.allChampionIds);
  Numbers(out, "disabledChampionIds", inventory.disabledChampionIds);
  out.EndObject();
}

std::string Finish(const rapidjson::StringBuffer& buffer) {
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

const DevTbdSlot* DevTbdPremadeState::FindSlot(int32_t slotId) const {
  for (const DevTbdSlot& slot : draftSlots) {
    if (slot.slotId == slotId) return &slot;
  }
  return nullptr;
}

const DevTbdSlot* DevTbdPremadeState::FindSummoner(uint64_t summonerId) const {
  for (const DevTbdSlot& slot : draftSlots) {
    if (slot.summonerId == summonerId) return &slot;
  }
  return nullptr;
}

std::string DevTbdGameStateJson(const DevTbdGameState& state) {
  rapidjson::StringBuffer buffer;
  JsonWriter out(buffer);
  out.StartObject();
  Key(out, "counter");
  out.Int(state.counter);
  Text(out, "phaseName", state.phaseName);
  Key(out, "queueId");
  out.Int(state.queueId);
  if (state.premadeState.has_value()) {
    Key(out, "premadeState");
    WritePremade(out, *state.premadeState);
  }
  if (state.matchmakingState.has_value()) {
    const DevTbdMatchmakingState& matchmaking = *state.matchmakingState;
    Key(out, "matchmakingState");
    out.StartObject();
    Key(out, "estimatedMatchmakingTimeMillis");
    out.Int64(matchmaking.estimatedMatchmakingTimeMillis);
    Key(out, "timeInMatchmakingMillis");
    out.Int64(matchmaking.timeInMatchmakingMillis);
    Text(out, "backwardsTransitionReason", matchmaking.backwardsTransitionReason);
    out.EndObject();
  }
  if (state.afkCheckState.has_value()) {
    const DevTbdAfkCheckState& afkCheck = *state.afkCheckState;
    Key(out, "afkCheckState");
    out.StartObject();
    Key(out, "maxAfkMillis");
    out.Uint(afkCheck.maxAfkMillis);
    Key(out, "remainingAfkMillis");
    out.Int(afkCheck.remainingAfkMillis);
    Flag(out, "afkReady", afkCheck.afkReady);
    Key(out, "inventoryDraft");
    WriteInventory(out, afkCheck.inventoryDraft);
    out.EndObject();
  }
  if (state.championSelectStateJson.has_value()) {
    Key(out, "championSelectState");
    out.RawValue(state.championSelectStateJson->data(), state.championSelectStateJson->size(),
                 rapidjson::kObjectType);
  }
  out.EndObject();
  return Finish(buffer);
}

std::string DevSentrelRestrictedJson(const std::vector<DevSentrelRestriction>& restrictions) {
  rapidjson::StringBuffer buffer;
  JsonWriter out(buffer);
  out.StartObject();
  Key(out, "sentrelRestrictions");
  out.StartArray();
  for (const DevSentrelRestriction& restriction : restrictions) {
    out.StartObject();
    Key(out, "summonerId");
    out.Uint64(restriction.summonerId);
    Text(out, "reason", restriction.reason);
    Key(out, "remainingMillis");
    out.Uint(restriction.remainingMillis);
    Text(out, "payload", restriction.payload);
    Key(out, "queueId");
    out.Int(restriction.queueId);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  return Finish(buffer);
}

std::string DevRemovedFromServiceJson(const std::string& reason,
                                      const std::string& backwardsTransitionReason,
                                      const std::vector<uint64_t>& initiatorSummonerIds) {
  rapidjson::StringBuffer buffer;
  JsonWriter out(buffer);
  out.StartObject();
  Text(out, "reason", reason);
  Key(out, "backwardsTransitionInfo");
  out.StartObject();
  Text(out, "backwardsTransitionReason", backwardsTransitionReason);
  Numbers(out, "initiatorSummonerIds", initiatorSummonerIds);
  out.EndObject();
  out.EndObject();
  return Finish(buffer);
}

std::string DevQuitwardenAbandonedJson(const std::string& abandonerName) {
  rapidjson::StringBuffer buffer;
  JsonWriter out(buffer);
  out.StartObject();
  Text(out, "abandonerName", abandonerName);
  out.EndObject();
  return Finish(buffer);
}

std::string DevEnabledFeaturesJson(const std::vector<std::string>& enabledFeatures) {
  rapidjson::StringBuffer buffer;
  JsonWriter out(buffer);
  out.StartObject();
  Texts(out, "enabledFeatures", enabledFeatures);
  out.EndObject();
  return Finish(buffer);
}

}  // namespace vek
