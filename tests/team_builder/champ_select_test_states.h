// Champion-select states for the champion-select tests: binding values from JSON text, cells,
// and a game state that holds a champion select.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_result.h"
#include "binding/formats/json_reader.h"
#include "team_builder/service_records.h"
#include "team_builder/timestamped_game_state.h"

namespace vek::testing_support {

inline BindingProperty Json(const std::string& text) {
  BindingResult parsed = JsonToProperty(text);
  EXPECT_TRUE(parsed.Ok()) << text;
  BindingProperty value;
  value.MoveFrom(parsed);
  return value;
}

// The elements of a JSON list, each its own value: an actionSetList.
inline std::vector<BindingProperty> JsonList(const std::string& text) {
  const BindingProperty list = Json(text);
  std::vector<BindingProperty> elements;
  for (uint32_t i = 0; i < list.Size(); ++i) elements.emplace_back(list.Get(i));
  return elements;
}

inline CellV1 Cell(int32_t cellId, std::string name, int32_t championId = 0,
                   int32_t pickIntent = 0) {
  CellV1 cell;
  cell.cellId = cellId;
  cell.teamId = cellId < 5 ? 1 : 2;
  cell.summonerName = std::move(name);
  cell.championId = championId;
  cell.championPickIntent = pickIntent;
  cell.assignedPosition = "NONE";
  cell.summonerId = 1000 + static_cast<uint64_t>(cellId);
  return cell;
}

inline TimestampedTbdGameDto WithChampSelect(ChampionSelectStateV1 cs,
                                             int64_t receivedTicks = 17'000'000'000'000'000) {
  TimestampedTbdGameDto game;
  game.dto.emplace();
  game.dto->counter = 3;
  game.dto->queueId = 420;
  game.dto->phaseName = "CHAMPION_SELECT";
  game.dto->championSelectState = std::move(cs);
  game.receivedTicks = receivedTicks;
  return game;
}

}  // namespace vek::testing_support
