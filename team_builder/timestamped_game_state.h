// A game state with its arrival time: the input of the game-state pipeline and the stored
// state. No game state means that there is no team-builder session.
#pragma once

#include <cstdint>
#include <optional>

#include "team_builder/service_records.h"

namespace vek {

struct TimestampedTbdGameDto {
  std::optional<TbdGameDtoV1> dto;
  // System time in 100-nanosecond units since 1970-01-01 00:00 UTC.
  int64_t receivedTicks = 0;
};

}  // namespace vek
