#include "team_builder/champion_select/ceremonies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/team_builder/champ_select_test_states.h"
#include "tests/team_builder/declared_api_types.h"

namespace vek {
namespace {

using testing_support::DeclaredApiTypes;
using testing_support::FreshLogManagerTest;
using testing_support::Json;
using testing_support::JsonList;
using testing_support::RecordingLogTarget;

constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// Three action sets A, B and C, whose one action's id names the set.
ChampionSelectStateV1 ThreeSets() {
  ChampionSelectStateV1 cs;
  cs.actionSetList = JsonList(R"([
    [{"actionId": 1, "actorCellId": 0, "type": "BAN", "completed": true}],
    [{"actionId": 2, "actorCellId": 1, "type": "PICK"}],
    [{"actionId": 3, "actorCellId": 2, "type": "PICK"}]
  ])");
  return cs;
}

// Builds a list of one or two ceremonies in the form the state holds them. A null second name
// means that there is only one.
BindingProperty Ceremonies(const char* first, int64_t firstDuration, const char* second = nullptr,
                           int64_t secondDuration = 0) {
  BindingProperty list;
  list.MakeCollection();
  for (const auto& [name, duration] :
       {std::pair{first, firstDuration}, std::pair{second, secondDuration}}) {
    if (name == nullptr) continue;
    BindingProperty& ceremony = list.Append();
    ceremony["name"].SetString(name);
    ceremony["duration"].SetSigned(duration);
  }
  return list;
}

// Each set as "id:type" texts, ceremonies as "id:type:duration:completed".
std::vector<std::string> Describe(const std::vector<std::vector<ActionV1>>& sets) {
  // A ceremony is recognised by actor cell -1. The actions in ThreeSets have actors 0 to 2 and so
  // print without duration and completion. An empty set gives an empty text, so it still takes a
  // place in the result.
  std::vector<std::string> described;
  for (const std::vector<ActionV1>& set : sets) {
    std::string text;
    for (const ActionV1& action : set) {
      if (!text.empty()) text += ",";
      text += std::to_string(action.actionId) + ":" + action.type;
      if (action.actorCellId == -1) {
        text += ":" + std::to_string(action.duration) + (action.completed ? ":done" : ":open");
      }
    }
    described.push_back(text);
  }
  return described;
}

class ConvertCeremoniesTest : public FreshLogManagerTest {
 protected:
  // The base class sets up first. The recorder is configured before any conversion runs, so that
  // FailureLines can see what was logged.
  void SetUp() override {
    FreshLogManagerTest::SetUp();
    SilenceConsoleTargets();
    log.ConfigureAll();
  }

  // The base is the id of the first ceremony. The default of 100 keeps ceremony ids apart from the
  // action ids 1 to 3 of ThreeSets, and an id in the completed set prints as "done".
  std::vector<std::string> Convert(const ChampionSelectStateV1& cs, int32_t base = 100,
                                   const std::unordered_set<int32_t>& completed = {}) {
    return Describe(ConvertCeremonies(types.Registry(), completed, base, cs));
  }

  // Returns only the conversion failures, in the order they were logged, and checks level and
  // group of each on the way. A position of 0 means that the message must begin with the prefix,
  // not just contain it.
  std::vector<std::string> FailureLines() const {
    std::vector<std::string> lines;
    for (const testing_support::RecordedLine& line : log.Lines()) {
      if (line.message.rfind("Failed to convert ceremonies: ", 0) != 0) continue;
      EXPECT_EQ(line.level, 2);
      EXPECT_EQ(line.groups, 1u);  // DBG
      lines.push_back(line.message);
    }
    return lines;
  }

  DeclaredApiTypes types;
  RecordingLogTarget log;
};

TEST_F(ConvertCeremoniesTest, PlacesCeremoniesBeforeTheSetOfTheirIndex) {
  ChampionSelectStateV1 cs = ThreeSets();
  cs.ceremoniesByActionSetIndex["1"] = Ceremonies("INTRO", 3000, "OUTRO", 0);
  EXPECT_EQ(Convert(cs), (std::vector<std::string>{"1:BAN", "100:INTRO:3000:open",
                                                   "101:OUTRO:0:open", "2:PICK", "3:PICK"}));
}

TEST_F(ConvertCeremoniesTest, NumbersAcrossIndexesInAscendingOrder) {
  ChampionSelectStateV1 cs = ThreeSets();
  // Visited by number, not by text: "10" sorts before "2" as text but is past the end here.
  cs.ceremoniesByActionSetIndex["3"] = Ceremonies("END", 5);
  cs.ceremoniesByActionSetIndex["0"] = Ceremonies("START", 1, "SECOND", 2);
  cs.ceremoniesByActionSetIndex["2"] = Ceremonies("MID", 4);
  cs.ceremoniesByActionSetIndex["10"] = Ceremonies("LOST", 9);
  // Index 0 takes 104 and 105, index 2 takes 106 and index 3 takes 107, so the completed ids 105
  // and 107 fall on SECOND and END. Index 3 equals the number of sets and still counts: its
  // ceremony goes after the last one.
  EXPECT_EQ(Convert(cs, 104, {105, 107}),
            (std::vector<std::string>{"104:START:1:open", "105:SECOND:2:done", "1:BAN", "2:PICK",
                                      "106:MID:4:open", "3:PICK", "107:END:5:done"}));
  EXPECT_TRUE(FailureLines().empty());  // past the last set: skipped without a word
}

TEST_F(ConvertCeremoniesTest, SkipsKeysThatNameNoSetWithTheirJson) {
  const char* keys[] = {"01", "+1", "1x", "99999999999", "-1", "-0", "", " 1", "1 ", "0x1"};
  for (const char* key : keys) {
    // All cases share one recorder, so lines of the previous key have to go before the next is
    // checked.
    log.Clear();
    ChampionSelectStateV1 cs = ThreeSets();
    cs.ceremoniesByActionSetIndex[key] = Ceremonies("X", 1);
    cs.ceremoniesByActionSetIndex["2"] = Ceremonies("KEPT", 2);
    EXPECT_EQ(Convert(cs), (std::vector<std::string>{"1:BAN", "2:PICK", "100:KEPT:2:open",
                                                     "3:PICK"}))
        << key;
    // The message shows the skipped value but not its key. KEPT still gets 100, so the skipped
    // ceremony used up no number.
    EXPECT_EQ(FailureLines(), (std::vector<std::string>{
                                  R"(Failed to convert ceremonies: [{"duration":1,"name":"X"}])"}))
        << key;
  }
}

TEST_F(ConvertCeremoniesTest, SkipsEntriesThatAreNoListsOfCeremonies) {
  // One bad element drops the whole list: the last value has a valid ceremony X before the 3, and
  // still neither is placed.
  const char* values[] = {R"({"name": "X", "duration": 1})", R"("INTRO")", "7",
                          R"([{"name": "X", "duration": "long"}])",
                          R"([{"name": "X", "duration": 1}, 3])"};
  for (const char* value : values) {
    log.Clear();
    ChampionSelectStateV1 cs = ThreeSets();
    cs.ceremoniesByActionSetIndex["0"] = Json(value);
    cs.ceremoniesByActionSetIndex["1"] = Ceremonies("KEPT", 2);
    // The skipped entry takes no number.
    EXPECT_EQ(Convert(cs), (std::vector<std::string>{"1:BAN", "100:KEPT:2:open", "2:PICK",
                                                     "3:PICK"}))
        << value;
    EXPECT_EQ(FailureLines().size(), 1u) << value;
  }
}

// Unlike a value that is not a list, an empty one is valid and logs no failure.
TEST_F(ConvertCeremoniesTest, AnEmptyListPlacesNothing) {
  ChampionSelectStateV1 cs = ThreeSets();
  cs.ceremoniesByActionSetIndex["0"] = Json("[]");
  EXPECT_EQ(Convert(cs), (std::vector<std::string>{"1:BAN", "2:PICK", "3:PICK"}));
  EXPECT_TRUE(FailureLines().empty());
}

TEST_F(ConvertCeremoniesTest, NoSetsAndACeremonyAtIndexZero) {
  ChampionSelectStateV1 cs;
  // With no sets, index 0 is already the position after the last set and is allowed, while index 1
  // is past it.
  cs.ceremoniesByActionSetIndex["0"] = Ceremonies("ONLY", 2);
  cs.ceremoniesByActionSetIndex["1"] = Ceremonies("PAST", 2);
  EXPECT_EQ(Convert(cs), (std::vector<std::string>{"100:ONLY:2:open"}));
  EXPECT_TRUE(Convert(ChampionSelectStateV1()).empty());
}

// The two ceremonies take exactly the last two int32 ids, so the numbering must not overflow when
// it moves on after the second.
TEST_F(ConvertCeremoniesTest, NumbersStopAtTheLargestId) {
  ChampionSelectStateV1 cs = ThreeSets();
  cs.ceremoniesByActionSetIndex["0"] = Ceremonies("A", 1, "B", 1);
  EXPECT_EQ(Convert(cs, kI32Max - 1),
            (std::vector<std::string>{"2147483646:A:1:open", "2147483647:B:1:open", "1:BAN",
                                      "2:PICK", "3:PICK"}));
}

TEST_F(ConvertCeremoniesTest, HandlesManyCeremoniesInLinearTime) {
  constexpr int32_t kSets = 50'000;
  ChampionSelectStateV1 cs;
  for (int32_t i = 0; i < kSets; ++i) {
    cs.actionSetList.push_back(Json("[]"));
    cs.ceremoniesByActionSetIndex[std::to_string(i)] = Ceremonies("C", 1, "D", 1);
  }
  // Each index yields two ceremony sets and its own empty set, 150,000 in all. The third set from
  // the end is the first ceremony of index 49,999, with id 100 + 2 * 49,999 = 100,098. Inserting
  // into the middle of a growing list would make this size very slow.
  const std::vector<std::vector<ActionV1>> sets =
      ConvertCeremonies(types.Registry(), {}, 100, cs);
  ASSERT_EQ(sets.size(), static_cast<size_t>(3 * kSets));
  EXPECT_EQ(sets[3 * kSets - 3][0].actionId, 100 + 2 * (kSets - 1));
  EXPECT_TRUE(sets.back().empty());
}

TEST(ParseCeremonyIndex, AcceptsCanonicalNonNegativeInt32Only) {
  struct Case {
    const char* key;
    std::optional<int32_t> index;
  };
  // A key is accepted only in the form in which the number itself would be printed: no sign,
  // leading zero or trailing text, and at most 2147483647. The last key is a digit outside ASCII.
  const Case cases[] = {
      {"0", 0},         {"7", 7},          {"2147483647", kI32Max}, {"2147483648", std::nullopt},
      {"01", std::nullopt}, {"00", std::nullopt}, {"+1", std::nullopt}, {"-1", std::nullopt},
      {"-0", std::nullopt}, {"1x", std::nullopt}, {"", std::nullopt},   {"١", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCeremonyIndex(c.key), c.index) << c.key;
}

TEST(NextCeremonyActionIdBase, AddsEveryAnnouncedCeremony) {
  ChampionSelectStateV1 cs;
  cs.ceremoniesByActionSetIndex["0"] = Json(R"([{}, {}, {}])");
  cs.ceremoniesByActionSetIndex["9"] = Json(R"([{"name": 3}])");  // past the end, still counted
  cs.ceremoniesByActionSetIndex["x"] = Json(R"({"a": 1, "b": 2})");  // not a list: none
  // 100 + 3 + 1 = 104. Elements count even if they are not valid ceremonies, so ids may be left
  // unused but are not given out twice. Near the limit the sum stops at the largest int32 instead
  // of wrapping.
  EXPECT_EQ(NextCeremonyActionIdBase(100, cs), 104);
  EXPECT_EQ(NextCeremonyActionIdBase(100, ChampionSelectStateV1()), 100);
  EXPECT_EQ(NextCeremonyActionIdBase(kI32Max - 2, cs), kI32Max);
  EXPECT_EQ(NextCeremonyActionIdBase(kI32Max, cs), kI32Max);
}

// The type contains the id, so the timer test can tell from the returned name that it was taken
// from the right action.
ActionV1 Action(int32_t id, bool completed, int64_t duration = 0) {
  ActionV1 action;
  action.actionId = id;
  action.completed = completed;
  action.duration = duration;
  action.type = "CEREMONY_" + std::to_string(id);
  return action;
}

TEST(FindCeremonyTimerToStart, TimesTheFirstActionOfTheCurrentSet) {
  using Sets = std::vector<std::vector<ActionV1>>;
  const Sets running = {{Action(1, true)}, {Action(100, false, 4000)}, {Action(2, false)}};
  struct Case {
    const char* name;
    const char* subphase;
    Sets sets;
    int32_t timedId;
    std::optional<int32_t> started;
    std::unordered_set<int32_t> timedBefore = {};
  };
  const Case cases[] = {
      {"current ceremony", "BAN_PICK", running, -1, 100},
      {"planning", "PLANNING", running, -1, std::nullopt},
      {"planning is exact", "planning", running, -1, 100},
      {"a timer runs", "BAN_PICK", running, 100, std::nullopt},
      {"timer of an earlier select", "BAN_PICK", running, 99, 100},
      {"no duration", "BAN_PICK", {{Action(100, false)}}, -1, std::nullopt},
      {"negative duration", "BAN_PICK", {{Action(100, false, -5)}}, -1, std::nullopt},
      {"lowest duration", "BAN_PICK", {{Action(100, false, kI64Min)}}, -1, std::nullopt},
      {"timed before", "BAN_PICK", running, -1, std::nullopt, {100}},
      {"another id timed before", "BAN_PICK", running, -1, 100, {1, 2, 101}},
      {"service action", "BAN_PICK", {{Action(3, false, 1000)}}, -1, 3},
      {"service action timed before", "BAN_PICK", {{Action(3, false, 1000)}}, -1, std::nullopt,
       {3}},
      {"first is completed", "BAN_PICK", {{Action(100, true, 5), Action(3, false)}}, -1,
       std::nullopt},
      {"all completed: last set", "BAN_PICK", {{Action(100, true, 5)}, {Action(101, true, 5)}},
       -1, std::nullopt},
      {"empty sets are skipped", "BAN_PICK", {{}, {Action(101, false, 5)}}, -1, 101},
      {"only empty sets", "BAN_PICK", {{}, {}}, -1, std::nullopt},
      {"no sets", "BAN_PICK", {}, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CeremonyTimerStart> start =
        FindCeremonyTimerToStart(c.subphase, c.sets, c.timedId, 100, c.timedBefore);
    ASSERT_EQ(start.has_value(), c.started.has_value()) << c.name;
    if (!start.has_value()) continue;
    EXPECT_EQ(start->actionId, *c.started) << c.name;
    EXPECT_EQ(start->name, "CEREMONY_" + std::to_string(*c.started)) << c.name;
  }
}

}  // namespace
}  // namespace vek
