/*
 * Turns the team-builder records into JSON text and finds slots, cells, actions and trades inside
 * them by id. Each JSON function has its own buffer and writer, streams one root object in a fixed
 * member order and copies the text out, so calls share no state. The writers in the unnamed
 * namespace nest as the records do: the game state hands over to the premade, inventory or
 * champion-select writer, and these go on to slots, cells and actions. Every start of an object or
 * array needs its end, and inside an object each key needs exactly one value after it.
 */
#include "host/team_builder_records.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <type_traits>

namespace vek {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes the name alone, so the caller must write one value, object or array next. The number
// calls stay at the call site, where the width is chosen to match the field.
void Key(JsonWriter& out, const char* name) {
  out.Key(name);
}

// The value goes out with its length and is escaped by the writer, so a quote in a summoner name
// does not end the string early. An empty value is still written, as "".
void Text(JsonWriter& out, const char* name, const std::string& value) {
  out.Key(name);
  out.String(value);
}

void Flag(JsonWriter& out, const char* name, bool value) {
  out.Key(name);
  out.Bool(value);
}

// An empty vector gives [], not a missing member. The element type picks the writer call at
// compile time, so no sign or width is decided at run time.
template <typename T>
void Numbers(JsonWriter& out, const char* name, const std::vector<T>& values) {
  out.Key(name);
  out.StartArray();
  for (T value : values) {
    if constexpr (std::is_same_v<T, uint64_t>) {
      out.Uint64(value);
    } else {
      // Int takes a 32-bit int, which suits the int32_t lists. A vector of int64_t would be
      // narrowed here: 5000000000 does not fit.
      out.Int(value);
    }
  }
  out.EndArray();
}

// Keeps the vector's order and any duplicates; an empty vector gives [].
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
  // The one optional member of a slot. Without a value the key is left out, while a value that is
  // set but empty still gives the key with "".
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

// Writes the record as stored and derives nothing. readyToMatchmake exists both here and in
// readyState as two separate fields, so code that changes one must also set the other if they are
// to agree.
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
  // Two flat fields of the record become one nested object. It is written even when they hold
  // their defaults, then as {"backwardsTransitionReason":"","slotIds":[]}.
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
  // The map is sorted by its string keys, not by number, so champion "10" is written before "9".
  for (const auto& [championId, skinId] : inventory.lastSelectedSkinIdByChampionId) {
    // Passing the size writes the whole key without a search for its end; the cast is there
    // because the writer counts in its own SizeType.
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

// Writes every field, defaults included. The intent and the pick are separate members: a cell that
// only intends champion 22 goes out with championPickIntent 22 and championId 0.
void WriteCell(JsonWriter& out, const DevTbdCell& cell) {
  out.StartObject();
  Key(out, "teamId");
  out.Int(cell.teamId);
  Key(out, "cellId");
  out.Int(cell.cellId);
  Text(out, "summonerName", cell.summonerName);
  Key(out, "championPickIntent");
  out.Int(cell.championPickIntent);
  Key(out, "championId");
  out.Int(cell.championId);
  Key(out, "skinId");
  out.Int(cell.skinId);
  Text(out, "assignedPosition", cell.assignedPosition);
  Key(out, "spell1Id");
  out.Int(cell.spell1Id);
  Key(out, "spell2Id");
  out.Int(cell.spell2Id);
  Key(out, "summonerId");
  out.Uint64(cell.summonerId);
  out.EndObject();
}

// Writes key and array together, so it must be called inside an open object. A team without cells
// is written as [].
void WriteCells(JsonWriter& out, const char* name, const std::vector<DevTbdCell>& cells) {
  out.Key(name);
  out.StartArray();
  for (const DevTbdCell& cell : cells) WriteCell(out, cell);
  out.EndArray();
}

void WriteAction(JsonWriter& out, const DevTbdAction& action) {
  out.StartObject();
  Key(out, "actionId");
  out.Int(action.actionId);
  Key(out, "actorCellId");
  out.Int(action.actorCellId);
  Text(out, "type", action.type);
  Key(out, "championId");
  out.Int(action.championId);
  Flag(out, "completed", action.completed);
  Key(out, "duration");
  out.Int64(action.duration);
  out.EndObject();
}

// Writes a complete object value, so it can be the root of a text or follow a key. No member
// depends on the subphase, and the record has no optional ones, so the set of top-level members is
// the same each time.
void WriteChampionSelect(JsonWriter& out, const DevTbdChampionSelectState& cs) {
  out.StartObject();
  Text(out, "teamId", cs.teamId);
  Text(out, "teamChatRoomId", cs.teamChatRoomId);
  Text(out, "subphase", cs.subphase);
  Key(out, "actionSetList");
  out.StartArray();
  // A set's place in the outer array is its index, which the ceremony keys refer to. An empty set
  // is therefore still written as []: if set 1 of three were dropped, set 2 would be read as set
  // 1.
  for (const std::vector<DevTbdAction>& actionSet : cs.actionSetList) {
    out.StartArray();
    for (const DevTbdAction& action : actionSet) WriteAction(out, action);
    out.EndArray();
  }
  out.EndArray();
  Key(out, "ceremoniesByActionSetIndex");
  out.StartObject();
  // The indexes are text and come in string order, "10" before "2", so they have to be looked up
  // by key and not by position. A set that has no entry in the map gets no member here.
  for (const auto& [index, ceremonies] : cs.ceremoniesByActionSetIndex) {
    out.Key(index.data(), static_cast<rapidjson::SizeType>(index.size()));
    out.StartArray();
    for (const DevTbdCeremony& ceremony : ceremonies) {
      out.StartObject();
      Text(out, "name", ceremony.name);
      Key(out, "duration");
      out.Int64(ceremony.duration);
      out.EndObject();
    }
    out.EndArray();
  }
  out.EndObject();
  Key(out, "currentActionSetIndex");
  out.Int(cs.currentActionSetIndex);
  Key(out, "cells");
  out.StartObject();
  WriteCells(out, "alliedTeam", cs.cells.alliedTeam);
  WriteCells(out, "enemyTeam", cs.cells.enemyTeam);
  out.EndObject();
  Key(out, "localPlayerCellId");
  out.Int(cs.localPlayerCellId);
  // Both times are copied from the record. Nothing here counts down, so the caller must bring the
  // remaining time up to date before asking for the text.
  Key(out, "currentTotalTimeMillis");
  out.Int64(cs.currentTotalTimeMillis);
  Key(out, "currentTimeRemainingMillis");
  out.Int64(cs.currentTimeRemainingMillis);
  Key(out, "trades");
  out.StartArray();
  for (const DevTbdTrade& trade : cs.trades) {
    out.StartObject();
    Key(out, "id");
    out.Int(trade.id);
    Key(out, "cellId");
    out.Int(trade.cellId);
    Text(out, "state", trade.state);
    out.EndObject();
  }
  out.EndArray();
  Text(out, "pickIntentClearedReason", cs.pickIntentClearedReason);
  Flag(out, "allowOptingOutOfBanning", cs.allowOptingOutOfBanning);
  Flag(out, "allowSkinSelection", cs.allowSkinSelection);
  Key(out, "rerollState");
  out.StartObject();
  Flag(out, "allowRerolling", cs.rerollState.allowRerolling);
  Key(out, "rerollsRemaining");
  out.Uint(cs.rerollState.rerollsRemaining);
  out.EndObject();
  Key(out, "battleBoostState");
  out.StartObject();
  Flag(out, "allowBattleBoost", cs.battleBoostState.allowBattleBoost);
  Key(out, "activatorCellId");
  // This cell id is an int64_t in its record, unlike the int32_t ids of the cells, hence the wider
  // call. Its default -1 is written as it is.
  out.Int64(cs.battleBoostState.activatorCellId);
  Flag(out, "battleBoostActivated", cs.battleBoostState.battleBoostActivated);
  Key(out, "cost");
  out.Int64(cs.battleBoostState.cost);
  // Written by hand because the ids are int64_t and the Numbers helper would pass them to Int.
  Key(out, "unlockedSkinIds");
  out.StartArray();
  for (int64_t skinId : cs.battleBoostState.unlockedSkinIds) out.Int64(skinId);
  out.EndArray();
  out.EndObject();
  out.EndObject();
}

// Call it only after the root object is closed, or the text is cut short. The copy is needed
// because the buffer is a local of the calling function.
std::string Finish(const rapidjson::StringBuffer& buffer) {
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

// Returns the first match or nullptr. The pointer leads into draftSlots, so adding or removing
// slots can leave it dangling. An unnumbered slot has id -1, so a search for -1 can find one.
const DevTbdSlot* DevTbdPremadeState::FindSlot(int32_t slotId) const {
  for (const DevTbdSlot& slot : draftSlots) {
    if (slot.slotId == slotId) return &slot;
  }
  return nullptr;
}

// Id 0 is a slot's default, so a search for 0 returns the first slot whose summoner was not set,
// if there is one.
const DevTbdSlot* DevTbdPremadeState::FindSummoner(uint64_t summonerId) const {
  for (const DevTbdSlot& slot : draftSlots) {
    if (slot.summonerId == summonerId) return &slot;
  }
  return nullptr;
}

DevTbdCell* DevTbdChampionSelectState::FindCell(int32_t cellId) {
  // The list holds pointers to the teams. A list of the vectors themselves would copy them, and
  // the returned address would point into a copy instead of the cell the caller wants to change.
  for (std::vector<DevTbdCell>* team : {&cells.alliedTeam, &cells.enemyTeam}) {
    for (DevTbdCell& cell : *team) {
      if (cell.cellId == cellId) return &cell;
    }
  }
  return nullptr;
}

// Shares the search of the other overload. The cast relies on that overload only reading; a write
// added there would be undefined behaviour on a const state.
const DevTbdCell* DevTbdChampionSelectState::FindCell(int32_t cellId) const {
  return const_cast<DevTbdChampionSelectState*>(this)->FindCell(cellId);
}

// Searches all sets, not just the one at currentActionSetIndex, so action ids must be unique
// across the whole champion select. With a duplicate, the earliest set wins.
DevTbdAction* DevTbdChampionSelectState::FindAction(int32_t actionId) {
  for (std::vector<DevTbdAction>& actionSet : actionSetList) {
    for (DevTbdAction& action : actionSet) {
      if (action.actionId == actionId) return &action;
    }
  }
  return nullptr;
}

// Compares the trade's own id, not the cellId of the other player.
DevTbdTrade* DevTbdChampionSelectState::FindTrade(int32_t tradeId) {
  for (DevTbdTrade& trade : trades) {
    if (trade.id == tradeId) return &trade;
  }
  return nullptr;
}

// The first three members are always written, the phase parts only when their optional holds a
// value. phaseName is not consulted, so whoever changes the phase must also fill and reset the
// parts. A default state gives {"counter":0,"phaseName":"","queueId":-1}.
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
    // The limit is unsigned but the remainder is signed, so a remainder below zero goes out as a
    // negative number and does not wrap round.
    out.Int(afkCheck.remainingAfkMillis);
    Flag(out, "afkReady", afkCheck.afkReady);
    Key(out, "inventoryDraft");
    WriteInventory(out, afkCheck.inventoryDraft);
    out.EndObject();
  }
  if (state.championSelectState.has_value()) {
    Key(out, "championSelectState");
    WriteChampionSelect(out, *state.championSelectState);
  }
  out.EndObject();
  return Finish(buffer);
}

// Gives the same text as the value of championSelectState in the game state, since both come from
// one writer.
std::string DevTbdChampionSelectStateJson(const DevTbdChampionSelectState& state) {
  rapidjson::StringBuffer buffer;
  JsonWriter out(buffer);
  WriteChampionSelect(out, state);
  return Finish(buffer);
}

// Keeps the order of the vector; an empty one still gives {"sentrelRestrictions":[]}.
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
    // Written as a string, so any JSON inside it arrives escaped and not as a nested object.
    Text(out, "payload", restriction.payload);
    Key(out, "queueId");
    out.Int(restriction.queueId);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  return Finish(buffer);
}

// The initiators are uint64_t and take the Uint64 branch of Numbers, so large ids keep all their
// digits. The nested object is written even with an empty reason and no initiators.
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

// With no features the member is still there, as [], so a reader can tell an empty list from a
// missing one.
std::string DevEnabledFeaturesJson(const std::vector<std::string>& enabledFeatures) {
  rapidjson::StringBuffer buffer;
  JsonWriter out(buffer);
  out.StartObject();
  Texts(out, "enabledFeatures", enabledFeatures);
  out.EndObject();
  return Finish(buffer);
}

}  // namespace vek
