// Session scripts run against the real plugin library and the simulated services: the
// transcript of calls, service methods and resource events; expectations that fail and the
// lines after them that still run; scripts refused before they start (malformed lines, unknown
// routes, bodies that are not JSON); a call the service never answers; the prompt; the JSON
// transcript; and the closing summary.
#include "host/session_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/dev_value_json.h"
#include "host/interactive_session.h"
#include "host/session_script.h"

namespace vek {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::StartsWith;

// Has no expectation and no line end, so that each test can append " -> status" or a newline. A
// following command needs that newline.
constexpr char kCreateLobby[] = R"(POST /vek-lobby-team-builder/v1/lobby {"queueId": 420})";

// A member of a JSON entry as JSON; "absent" when there is none.
std::string JsonOf(const DevValue* member) {
  return member != nullptr ? DevValueToJson(*member) : "absent";
}

// Starts a session on the real plugin for each test and collects every line it writes. Tests
// compare either the raw lines, where the virtual time matters, or Text() without it.
class SessionRunnerTest : public ::testing::Test {
 protected:
  explicit SessionRunnerTest(TranscriptOptions options = {})
      : session([this](const std::string& line) { lines.push_back(line); }, options) {}

  // The start's own output is dropped, so the first line a test sees comes from its script.
  void SetUp() override {
    ASSERT_TRUE(session.Start(VEK_TEAM_BUILDER_PLUGIN_PATH));
    lines.clear();
  }

  // False if a line failed or the script was refused. The name appears in the messages of a
  // refusal only; a failure while running is told by line number, counted from 1 in each script.
  bool Run(const std::string& script) {
    return session.RunScript(ParseSessionScript(script), "test.session");
  }

  // The transcript without its time column.
  std::vector<std::string> Text() const {
    std::vector<std::string> text;
    for (const std::string& line : lines) {
      // The column "[   5.000] " is 11 characters: bracket, eight for the time, bracket, space.
      // Service and event lines keep their two spaces of indent after it. Refusals and JSON
      // entries do not start with a bracket and pass unchanged.
      text.push_back(line.size() > 11 && line[0] == '[' ? line.substr(11) : line);
    }
    return text;
  }

  // Declared before the session, whose output callback writes here. Members are destroyed in
  // reverse order, so the vector is still there for anything the session writes while it is torn
  // down.
  std::vector<std::string> lines;
  DevTeamBuilderSession session;
};

TEST_F(SessionRunnerTest, TellsEachCallWithItsStatusAndWhatFollowed) {
  EXPECT_TRUE(Run(std::string("GET /vek-lobby-team-builder/v1/lobby -> 404\n") + kCreateLobby +
                  " -> 200\n"));
  const std::vector<std::string> text = Text();
  // Guards the fixed indexes below. The call's own line comes first and the service calls made for
  // it follow, although they happened before its answer was known. The events are looked up
  // without a position.
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[0], "GET /vek-lobby-team-builder/v1/lobby -> 404 \"No Team Builder Lobby\"");
  EXPECT_EQ(text[1], std::string(kCreateLobby) +
                         " -> 200: lobby draft-premade-1: queue 420, 1 member, captain 1001");
  EXPECT_EQ(text[2], "  service teambuilder-draft.retrieveFeatureToggles");
  EXPECT_EQ(text[3], "  service teambuilder-draft.createDraftPremadeV1 {\"queueId\":420}");
  EXPECT_THAT(text, Contains("  event Update /vek-lobby-team-builder/v1/lobby: lobby "
                             "draft-premade-1: queue 420, 1 member, captain 1001"));
  EXPECT_THAT(text, Contains("  event Create /vek-lobby-team-builder/v1/matchmaking: search "
                             "Invalid, queue 420"));
  // Counts the two script calls only; service calls have a total of their own.
  EXPECT_EQ(session.Totals().calls, 2u);
}

// Calls take no virtual time, so the search starts at 0. The wait does not jump to its end: work
// due on the way runs at its own time and is written with that time.
TEST_F(SessionRunnerTest, ShowsTheVirtualTimeOfWhatFollowsAWait) {
  EXPECT_TRUE(Run(std::string(kCreateLobby) +
                  "\nPOST /vek-lobby-team-builder/v1/matchmaking/search \"\" -> 200\n"
                  "wait 12s\n"
                  "GET /vek-lobby-team-builder/v1/matchmaking -> 200 {\"searchState\": \"Found\"}"));
  // The match is found 5 s into the search, the next command runs at 12 s.
  EXPECT_THAT(lines, Contains(AllOf(StartsWith("[   5.000]   event Update "
                                               "/vek-lobby-team-builder/v1/matchmaking"),
                                    HasSubstr("search Found"))));
  EXPECT_THAT(lines, Contains(StartsWith("[  12.000] GET /vek-lobby-team-builder/v1/matchmaking")));
}

TEST_F(SessionRunnerTest, AFailedExpectationFailsTheRunAndTheLinesAfterItStillRun) {
  EXPECT_FALSE(Run(std::string(kCreateLobby) +
                   " -> 201\n"
                   "GET /vek-lobby-team-builder/v1/lobby -> 200 {\"queueId\": 440}\n"
                   "GET /vek-lobby-team-builder/v1/lobby/countdown -> 200 {\"phaseName\": "
                   "\"DRAFT_PREMADE\"}\n"
                   "DELETE /vek-lobby-team-builder/v1/lobby -> 200 \"gone\"\n"));
  EXPECT_THAT(Text(), Contains("FAILED line 1: expected status 201, got 200"));
  EXPECT_THAT(Text(), Contains("FAILED line 2: queueId is 420, not 440"));
  EXPECT_THAT(Text(), Not(Contains(StartsWith("FAILED line 3"))));
  EXPECT_THAT(Text(), Contains("FAILED line 4: the answer is null, not \"gone\""));
  EXPECT_EQ(session.Totals().calls, 4u);
  EXPECT_EQ(session.Totals().failedLines, 3u);
}

// After an error status the expected string is searched for within the message: "Team Builder
// Lobby" is part of it, "Lobby found" is not.
TEST_F(SessionRunnerTest, AnErrorTextExpectedIsFoundInTheErrorMessage) {
  EXPECT_TRUE(Run("GET /vek-lobby-team-builder/v1/lobby -> 404 \"Team Builder Lobby\""));
  EXPECT_FALSE(Run("GET /vek-lobby-team-builder/v1/lobby -> 404 \"Lobby found\""));
  EXPECT_THAT(Text(), Contains("FAILED line 1: the error \"No Team Builder Lobby\" does not "
                               "contain \"Lobby found\""));
}

TEST_F(SessionRunnerTest, RefusesAScriptWithAMalformedLineBeforeRunningAnything) {
  EXPECT_FALSE(Run(std::string(kCreateLobby) + "\nwait 5\n"));
  EXPECT_THAT(Text(), ElementsAre("FAILED test.session, line 2: wait needs one duration such as "
                                  "12s or 500ms"));
  EXPECT_EQ(session.Totals().calls, 0u);
}

TEST_F(SessionRunnerTest, RefusesAScriptWithAnUnknownRouteBeforeRunningAnything) {
  EXPECT_FALSE(Run(std::string(kCreateLobby) +
                   "\n# the lobby's route is singular\nGET /vek-lobby-team-builder/v1/lobbies\n"
                   "PUT /vek-lobby-team-builder/v1/lobby\n"));
  EXPECT_THAT(Text(),
              ElementsAre("FAILED test.session, line 3: no route GET "
                          "/vek-lobby-team-builder/v1/lobbies (routes lists them)",
                          "FAILED test.session, line 4: no route PUT "
                          "/vek-lobby-team-builder/v1/lobby (routes lists them)"));
  EXPECT_EQ(session.Totals().calls, 0u);
}

// The member name lacks its quotes, so parsing stops at character 2, right after the brace. A
// refused script leaves the session usable, and it still finishes cleanly.
TEST_F(SessionRunnerTest, RefusesABodyThatIsNotJson) {
  EXPECT_FALSE(Run("POST /vek-lobby-team-builder/v1/lobby {queueId: 420} -> 200"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(Text()[0], StartsWith("FAILED test.session, line 1: the body is not JSON: Missing a "
                                    "name for object member. (at character 2 of the body)"));
  EXPECT_TRUE(session.Finish());
}

// Status 0 is how a script expects an error that has no status. Both bodies are valid JSON, so
// they pass the script's check and are refused by the plugin.
TEST_F(SessionRunnerTest, ABodyThePluginRefusesIsItsAnswerNotACrash) {
  // JSON, but not the lobby the route binds; and a body far deeper than any reader allows.
  // The binding's refusals carry no status of their own.
  EXPECT_TRUE(Run("POST /vek-lobby-team-builder/v1/lobby [1, 2] -> 0 \"Couldn't assign value to "
                  "'lobby'\""));
  // 3000 levels, three times the limit of 1000 named in the answer.
  const std::string deep = std::string(3000, '[') + std::string(3000, ']');
  EXPECT_TRUE(Run("POST /vek-lobby-team-builder/v1/lobby " + deep +
                  " -> 0 \"Nesting deeper than 1000 levels\""));
  // The transcript shows the start of a long body only.
  EXPECT_THAT(Text().back(), StartsWith("POST /vek-lobby-team-builder/v1/lobby [[[[[[[["));
  // The body alone has 6000 characters. Using the last line also shows that no failure was written
  // after the call.
  EXPECT_LT(Text().back().size(), 300u);
  EXPECT_TRUE(session.Finish());
}

TEST_F(SessionRunnerTest, ACallTheServiceNeverAnswersIsFailedSoThatTheSessionGoesOn) {
  EXPECT_FALSE(Run(std::string(kCreateLobby) +
                   "\nfault startMatchmakingV1 no-answer\n"
                   "POST /vek-lobby-team-builder/v1/matchmaking/search \"\"\n"
                   "GET /vek-lobby-team-builder/v1/lobby -> 200\n"));
  EXPECT_THAT(Text(), Contains("FAILED line 3: the plugin waited for "
                               "teambuilder-draft.startMatchmakingV1, which never answers; the "
                               "host failed the call to go on"));
  EXPECT_THAT(Text(), Contains(StartsWith("GET /vek-lobby-team-builder/v1/lobby -> 200")));
  EXPECT_EQ(session.Totals().failedLines, 1u);
  EXPECT_TRUE(session.Finish());
}

TEST_F(SessionRunnerTest, ACallThatExpectsTheStatusOfAServiceThatNeverAnswersPasses) {
  EXPECT_TRUE(Run(std::string(kCreateLobby) +
                  "\nfault startMatchmakingV1 no-answer\n"
                  "POST /vek-lobby-team-builder/v1/matchmaking/search \"\" -> 500\n"));
  EXPECT_THAT(Text(), Contains("  line 3: the plugin waited for "
                               "teambuilder-draft.startMatchmakingV1, which never answers; the "
                               "host failed the call to go on"));
  EXPECT_EQ(session.Totals().failedLines, 0u);
  // The expected status still decides.
  EXPECT_FALSE(Run("fault startMatchmakingV1 no-answer\n"
                   "POST /vek-lobby-team-builder/v1/matchmaking/search \"\" -> 200\n"));
  EXPECT_THAT(Text(), Contains("FAILED line 2: expected status 200, got 500"));
  EXPECT_EQ(session.Totals().failedLines, 1u);
}

TEST_F(SessionRunnerTest, AnAnswerWithoutAStatusIsToldAsABindingError) {
  EXPECT_TRUE(Run("POST /vek-lobby-team-builder/v1/matchmaking/search -> 0\n"));
  EXPECT_THAT(Text(), Contains("POST /vek-lobby-team-builder/v1/matchmaking/search -> 0 (no "
                               "status: binding error) \"A value for 'quitwardenToken' is "
                               "required.\""));
}

TEST_F(SessionRunnerTest, AWaitInsideAnEventThatIsNeverAnsweredIsFailedAsWell) {
  // The reconnect's fetch waits inside the login event's delivery.
  EXPECT_FALSE(Run(std::string(kCreateLobby) +
                   "\nlogin disconnect\n"
                   "fault retrieveLatestTbdGameDtoV1 no-answer\n"
                   "login reconnect\n"
                   "GET /vek-lobby-team-builder/v1/lobby -> 200\n"));
  EXPECT_THAT(Text(), Contains("FAILED line 4: the plugin waited for "
                               "teambuilder-draft.retrieveLatestTbdGameDtoV1, which never "
                               "answers; the host failed the call to go on"));
  EXPECT_EQ(session.Totals().failedLines, 1u);
  EXPECT_TRUE(session.Finish());
}

// No lobby has been created, so none of the commands has anything to act on. Each one is reported
// with its reason, and the script goes on to the next.
TEST_F(SessionRunnerTest, SimulationCommandsThatCannotHappenNowFail) {
  EXPECT_FALSE(Run("player 1 join\nplayer 2 leave\nmatch-found\nplayer 1 dodge\n"));
  EXPECT_THAT(Text(), Contains("FAILED line 1: player 1 cannot join: the local player has no "
                               "premade in the lobby, or it is full"));
  EXPECT_THAT(Text(), Contains("FAILED line 2: player 2 is not in the local player's premade"));
  EXPECT_THAT(Text(), Contains("FAILED line 3: there is no search to find a match for"));
  EXPECT_THAT(Text(), Contains("FAILED line 4: there is no champion select to leave"));
  EXPECT_EQ(session.Totals().failedLines, 4u);
}

// Quit is a success, not a failure: the run returns true and the call after it is never made.
TEST_F(SessionRunnerTest, QuitEndsTheScript) {
  EXPECT_TRUE(Run("quit\nGET /vek-lobby-team-builder/v1/lobby\n"));
  EXPECT_TRUE(session.quitRequested());
  EXPECT_EQ(session.Totals().calls, 0u);
}

TEST_F(SessionRunnerTest, FinishesWithTheSummaryAndNoFault) {
  EXPECT_TRUE(Run(std::string(kCreateLobby) + "\nDELETE /vek-lobby-team-builder/v1/lobby\n"));
  // Leaves only what Finish() writes, so that the five lines of the summary can be checked by
  // position.
  lines.clear();
  EXPECT_TRUE(session.Finish());
  const std::vector<std::string> text = Text();
  ASSERT_EQ(text.size(), 5u);
  EXPECT_EQ(text[0], "shut down");
  // Two of the three service calls belong to creating the lobby: the feature toggles and the
  // creation itself.
  EXPECT_EQ(text[1], "calls: 2 local API calls, 0 failed lines; 3 service calls, 0 requests to "
                     "other plugins");
  EXPECT_THAT(text[2], AllOf(StartsWith("events: "), HasSubstr("resource events published; 0 "
                                                               "warnings, 0 errors logged")));
  EXPECT_THAT(text[3], AllOf(StartsWith("memory: "), HasSubstr(" live bytes, peak ")));
  EXPECT_EQ(text[4], "faults: none");
  EXPECT_FALSE(session.Finish());  // once only
}

TEST_F(SessionRunnerTest, ThePromptReportsAMalformedLineAndGoesOnUntilQuit) {
  std::string input = std::string("routes\nwait soon\nGET /nowhere\n") + kCreateLobby +
                      " -> 200\nquit\nGET /vek-lobby-team-builder/v1/lobby\n";
  FILE* in = fmemopen(input.data(), input.size(), "r");
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(RunInteractiveSession(session, in, nullptr, nullptr));
  fclose(in);
  const std::vector<std::string> text = Text();
  EXPECT_THAT(text, Contains(StartsWith("  POST /vek-lobby-team-builder/v1/lobby  (body: lobby")));
  EXPECT_THAT(text, Contains("FAILED line 2: wait needs one duration such as 12s or 500ms"));
  EXPECT_THAT(text, Contains("FAILED line 3: no route GET /nowhere (routes lists them)"));
  EXPECT_THAT(text, Contains(StartsWith(std::string(kCreateLobby) + " -> 200")));
  EXPECT_TRUE(session.quitRequested());
  EXPECT_EQ(session.Totals().calls, 1u);  // nothing after quit
}

TEST_F(SessionRunnerTest, ThePromptPassesOnlyWhenEveryLineMetItsExpectations) {
  struct Case {
    const char* input;
    bool passes;
  };
  const Case cases[] = {
      {"GET /vek-lobby-team-builder/v1/lobby -> 404\n", true},
      {"GET /vek-lobby-team-builder/v1/lobby -> 200\nGET /vek-lobby-team-builder/v1/lobby -> 404\n",
       false},
      {"match-found\nquit\n", false},
      {"GET /vek-lobby-team-builder/v1/lobby -> 404\nquit\nGET /nowhere\n", true},
  };
  for (const Case& c : cases) {
    std::string input = c.input;
    FILE* in = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(RunInteractiveSession(session, in, nullptr, nullptr), c.passes) << c.input;
    fclose(in);
  }
}

TEST_F(SessionRunnerTest, HelpListsTheMembersOfEachBodyWithTheirKinds) {
  EXPECT_TRUE(Run("help\n"));
  const std::vector<std::string> text = Text();
  const auto after = [&text](const std::string& line) {
    const auto found = std::find(text.begin(), text.end(), line);
    return found == text.end() ? std::vector<std::string>{}
                               : std::vector<std::string>(found + 1, text.end());
  };
  EXPECT_THAT(after("  POST /vek-lobby-team-builder/v1/position-preferences  (body: "
                    "positionPreferences, struct VekLobbyTeamBuilderLobbyPositionPreferences)"),
              IsSupersetOf({"      firstPreference: string", "      secondPreference: string"}));
  const std::vector<std::string> selection =
      after("  PATCH /vek-lobby-team-builder/champ-select/v1/session/my-selection  (body: "
            "selection, struct VekLobbyTeamBuilderChampSelectMySelection)");
  ASSERT_GE(selection.size(), 1u);
  EXPECT_EQ(selection[0], "      selectedSkinId: int32 (optional)");
  const std::vector<std::string> lobby = after(
      "  POST /vek-lobby-team-builder/v1/lobby  (body: lobby, struct VekLobbyTeamBuilderLobby)");
  ASSERT_GE(lobby.size(), 1u);
  EXPECT_EQ(lobby[0], "      queueId: int32");
  EXPECT_THAT(lobby, Contains("      members: vector of struct VekLobbyTeamBuilderLobbyMember"));
  EXPECT_THAT(lobby, Contains(StartsWith("      removalReason: enum "
                                         "VekLobbyTeamBuilderLobbyRemovedFromGameReason (")));
  EXPECT_THAT(text, Contains("  POST /vek-lobby-team-builder/v1/matchmaking/search  (body: "
                             "quitwardenToken, string)"));
  // routes alone lists no members.
  lines.clear();
  EXPECT_TRUE(Run("routes\n"));
  EXPECT_THAT(Text(), Not(Contains("      queueId: int32")));
}

// The same session with its transcript as JSON. The options have to be passed at construction,
// before SetUp() starts the plugin.
class JsonSessionRunnerTest : public SessionRunnerTest {
 protected:
  JsonSessionRunnerTest() : SessionRunnerTest(TranscriptOptions{false, TranscriptFormat::kJson}) {}
};

TEST_F(JsonSessionRunnerTest, ABindingErrorKeepsStatusZeroWithANote) {
  EXPECT_TRUE(Run("POST /vek-lobby-team-builder/v1/matchmaking/search -> 0\n"));
  ASSERT_FALSE(lines.empty());
  std::string error;
  const std::optional<DevValue> entry = DevValueFromJson(lines.front(), &error);
  ASSERT_TRUE(entry.has_value()) << error;
  EXPECT_EQ(JsonOf(entry->Find("status")), "0");
  EXPECT_EQ(JsonOf(entry->Find("statusNote")), "\"no status: binding error\"");
  EXPECT_EQ(JsonOf(entry->Find("error")), "\"A value for 'quitwardenToken' is required.\"");
}

TEST_F(JsonSessionRunnerTest, EveryLineStaysValidUtf8WhenThePluginEchoesStrayBytes) {
  EXPECT_TRUE(Run(std::string(kCreateLobby) +
                  "\nPOST /vek-lobby-team-builder/v1/position-preferences "
                  "{\"firstPreference\": \"TOP\xFF\xC0\", \"secondPreference\": \"MID\"}\n"
                  "GET /vek-lobby-team-builder/v1/lobby -> 200\n"));
  EXPECT_TRUE(session.Finish());
  size_t escaped = 0;
  for (const std::string& line : lines) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(line.data(), line.size());
    EXPECT_FALSE(document.HasParseError()) << line;
    if (line.find(R"(TOP\u00FF\u00C0)") != std::string::npos) ++escaped;
  }
  EXPECT_GT(escaped, 0u);  // the echo is there, escaped
}

TEST_F(JsonSessionRunnerTest, WritesOneJsonObjectPerEntry) {
  EXPECT_TRUE(Run(std::string(kCreateLobby) + " -> 200\n"));
  // Finishing first brings the closing summary into the lines, so its entries are held to the same
  // form as the calls and events.
  EXPECT_TRUE(session.Finish());
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    std::string error;
    const std::optional<DevValue> entry = DevValueFromJson(line, &error);
    ASSERT_TRUE(entry.has_value()) << line << ": " << error;
    EXPECT_NE(entry->Find("time"), nullptr) << line;
    EXPECT_NE(entry->Find("type"), nullptr) << line;
  }
  // The loop above has already parsed this line and would have ended the test on a failure, so the
  // result is used without another check.
  const std::optional<DevValue> call = DevValueFromJson(lines[0], nullptr);
  EXPECT_EQ(call->Find("type")->AsString(), "call");
  EXPECT_EQ(call->Find("line")->AsUnsigned(), 1u);
  EXPECT_EQ(call->Find("status")->AsUnsigned(), 200u);
  // The JSON entry holds the answer's body as a value with its members, where the text transcript
  // shows a one-line summary of the lobby.
  EXPECT_EQ(call->Find("body")->Find("invitationId")->AsString(), "draft-premade-1");
}

}  // namespace
}  // namespace vek
