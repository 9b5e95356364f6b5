/*
 * Checks how ApplyActionUpdate resolves a requested champion and completion against a champion
 * select state, and how the result is written as JSON. Each test builds a state, names an action
 * by its id, and reads either the returned ActionChange or the error status and text in the
 * response. The function also writes to the state it is given, so the table tests build a new one
 * for each case.
 */
#include "team_builder/champion_select/action_update.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "binding/formats/json_writer.h"
#include "tests/team_builder/champ_select_test_states.h"

namespace vek {
namespace {

using testing_support::Cell;
using testing_support::JsonList;

// Cell 1 has pick intent 7 and no champion, cell 2 has champion 22; set 2 holds a completed
// ban and an action of an actor that has no cell.
ChampionSelectStateV1 State() {
  ChampionSelectStateV1 cs;
  cs.localPlayerCellId = 1;
  cs.cells.alliedTeam = {Cell(1, "Local", 0, 7), Cell(2, "Ally", 22)};
  cs.actionSetList = JsonList(R"([
      [{"actionId": 1, "actorCellId": 1, "championId": 0, "type": "PICK", "completed": false},
       {"actionId": 2, "actorCellId": 2, "championId": 0, "type": "PICK", "completed": false}],
      [{"actionId": 3, "actorCellId": 1, "championId": 5, "type": "BAN", "completed": true},
       {"actionId": 4, "actorCellId": 9, "championId": 0, "type": "PICK", "completed": false}]
  ])");
  return cs;
}

// Leaves the action's own id at its default, because ApplyActionUpdate takes the id to look for as
// a separate argument.
ChampSelectAction Data(int32_t championId, bool completed) {
  ChampSelectAction data;
  data.championId = championId;
  data.completed = completed;
  return data;
}

TEST(ApplyActionUpdate, ChangesTheChampionAndCompletion) {
  struct Case {
    const char* name;
    int32_t id;
    ChampSelectAction data;
    int64_t championId;
    bool completed;
  };
  // A requested champion wins. With champion 0 the action's own champion comes next: action 3
  // answers 5, although its actor's cell has pick intent 7. Only then does the intent count, so
  // action 1 answers 7.
  const Case cases[] = {
      {"requested champion", 1, Data(12, false), 12, false},
      {"requested and completed", 1, Data(12, true), 12, true},
      {"no champion: the actor's pick intent", 1, Data(0, false), 7, false},
      // The pick intent, not the cell's champion, even where the cell has one.
      {"no champion: intent 0 of an actor with a champion", 2, Data(0, true), 0, true},
      {"completed stays completed", 3, Data(0, false), 5, true},
      {"completed with another champion", 3, Data(8, false), 8, true},
      {"an actor without a cell is fine with a champion", 4, Data(3, false), 3, false},
  };
  for (const Case& c : cases) {
    // Several cases use action 1, so a shared state would carry changes over: after the second
    // case the third would find champion 12, completed, instead of falling back to intent 7.
    ChampionSelectStateV1 cs = State();
    RouteResult<ActionChange> change = ApplyActionUpdate(cs, c.id, c.data);
    ASSERT_TRUE(change.response.ok) << c.name << ": " << change.response.errorMessage;
    EXPECT_EQ(change.value.actionId, c.id) << c.name;
    EXPECT_EQ(change.value.championId, c.championId) << c.name;
    EXPECT_EQ(change.value.completed, c.completed) << c.name;
  }
}

TEST(ApplyActionUpdate, AnswersWhyNothingCanBeSent) {
  struct Case {
    const char* name;
    int32_t id;
    int32_t status;
    const char* text;
  };
  // Action 4 exists, so it is not a 404. It fails only because champion 0 needs the pick intent of
  // cell 9, which is in no team; with champion 3 the same action succeeds in the test before.
  const Case cases[] = {
      {"no such action", 5, 404, "Could not find action."},
      {"negative id", -1, 404, "Could not find action."},
      {"actor without a cell and no champion", 4, 500,
       "Could not find player selection to match actor id."},
  };
  for (const Case& c : cases) {
    ChampionSelectStateV1 cs = State();
    RouteResult<ActionChange> change = ApplyActionUpdate(cs, c.id, Data(0, false));
    EXPECT_FALSE(change.response.ok) << c.name;
    EXPECT_EQ(change.response.meta.status, c.status) << c.name;
    EXPECT_EQ(change.response.errorMessage, c.text) << c.name;
  }
}

TEST(ApplyActionUpdate, FindsTheFirstMatchAndSkipsWhatIsNoAction) {
  ChampionSelectStateV1 cs;
  cs.cells.alliedTeam = {Cell(1, "Local", 0, 7)};
  // Not a list, an element that is no object, an object without an id, then two with id 6.
  cs.actionSetList = JsonList(R"([
      {"actionId": 6},
      [6, {"championId": 1}],
      [{"actionId": "6", "actorCellId": 1, "championId": 31}, {"actionId": 6, "championId": 32}]
  ])");
  // The text id "6" matches the number 6, so the first object of the last set is the one found.
  // Its champion 31 is kept over both the later 32 and the pick intent 7.
  RouteResult<ActionChange> change = ApplyActionUpdate(cs, 6, Data(0, false));
  ASSERT_TRUE(change.response.ok) << change.response.errorMessage;
  EXPECT_EQ(change.value.championId, 31);
}

std::string Compact(const BindingProperty& value) {
  return PropertyToJson(value, nullptr, nullptr);
}

// Copying a state must also copy its nested action lists. If the copy shared them, the change
// would show in the stored state too; the last check proves that a change was really made.
TEST(ApplyActionUpdate, ChangesOnlyTheStateItIsGiven) {
  const ChampionSelectStateV1 stored = State();
  ChampionSelectStateV1 copy = stored;
  ASSERT_TRUE(ApplyActionUpdate(copy, 1, Data(12, true)).response.ok);
  EXPECT_EQ(Compact(stored.actionSetList[0]), Compact(State().actionSetList[0]));
  EXPECT_NE(Compact(copy.actionSetList[0]), Compact(stored.actionSetList[0]));
}

TEST(ActionChangePayload, WritesIdChampionAndCompletion) {
  EXPECT_EQ(Compact(ActionChangePayload(ActionChange{3, 7, true})),
            R"({"actionId":3,"championId":7,"completed":true})");
}

}  // namespace
}  // namespace vek
