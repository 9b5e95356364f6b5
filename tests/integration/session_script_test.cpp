// Reading session scripts: every command form with what it keeps, and the malformed lines a
// script writer makes, each refused with its line number and a reason that names the mistake.
#include "host/session_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Optional;

// Parses one line that must be valid and hands back its action for std::get to open. The line
// number 7 is arbitrary, since no caller looks at it. When parsing fails, the expectations report
// the text, and a default action is returned.
SessionAction ActionOf(const std::string& text) {
  const SessionLine line = ParseSessionLine(text, 7);
  EXPECT_EQ(line.error, "") << text;
  EXPECT_TRUE(line.command.has_value()) << text;
  // The expectations above do not stop the function, so the optional is tested again before it is
  // dereferenced.
  return line.command.has_value() ? line.command->action : SessionAction{};
}

TEST(SessionScript, ReadsACallWithBodyStatusAndExpectedAnswer) {
  // Spaces surround the whole line, and the body holds " -> " inside a JSON string. Cutting the
  // line at its first arrow would therefore split the body, so the arrow may count only after the
  // body's JSON has ended.
  const SessionLine line = ParseSessionLine(
      R"(  POST /vek-lobby-team-builder/v1/lobby {"queueId": 420, "x": "a -> b"} -> 200 {"queueId": 420}  )",
      3);
  ASSERT_EQ(line.error, "");
  // Fatal, because the lines below dereference the command.
  ASSERT_TRUE(line.command.has_value());
  EXPECT_EQ(line.command->line, 3u);
  const auto& call = std::get<SessionCallCommand>(line.command->action);
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.path, "/vek-lobby-team-builder/v1/lobby");
  // The body is kept as it was written, inner spaces and quoted arrow included, not as
  // re-formatted JSON.
  EXPECT_THAT(call.body, Optional(std::string(R"({"queueId": 420, "x": "a -> b"})")));
  EXPECT_THAT(call.expectedStatus, Optional(200u));
  // The two trailing spaces of the line do not become part of the expected answer.
  EXPECT_THAT(call.expectedAnswer, Optional(std::string(R"({"queueId": 420})")));
}

TEST(SessionScript, ReadsCallsWithoutBodyOrExpectation) {
  // The body flag tells only whether a body was given; the test above compares a body's text.
  struct Case {
    const char* text;
    const char* path;
    bool body;
    std::optional<uint32_t> status;
  };
  // The query string stays in the path. The arrow needs no space on either side: "->404" and
  // "}->200" both read as a status. An empty JSON string is still a body, unlike no body at all.
  const Case cases[] = {
      {"GET /a/b?x=1", "/a/b?x=1", false, std::nullopt},
      {"DELETE /a -> 404", "/a", false, 404u},
      {"DELETE /a ->404", "/a", false, 404u},
      {R"(POST /a/search "")", "/a/search", true, std::nullopt},
      {R"(PATCH /a/1 {"b":[1,2]}->200)", "/a/1", true, 200u},
  };
  for (const Case& c : cases) {
    // Held by value on purpose: std::get on the temporary yields a reference into it, and a
    // reference kept here would dangle after this statement.
    const auto call = std::get<SessionCallCommand>(ActionOf(c.text));
    EXPECT_EQ(call.path, c.path) << c.text;
    EXPECT_EQ(call.body.has_value(), c.body) << c.text;
    EXPECT_EQ(call.expectedStatus, c.status) << c.text;
  }
}

TEST(SessionScript, ReadsWaitsInTheirUnits) {
  struct Case {
    const char* text;
    double seconds;
  };
  // Each duration is converted to seconds: 500ms becomes 0.5 and 2m becomes 120. Fractions and
  // zero are accepted, and "ms" must not be read as minutes.
  const Case cases[] = {{"wait 12s", 12.0}, {"wait 500ms", 0.5}, {"wait 1.5s", 1.5},
                        {"wait 2m", 120.0}, {"wait 0s", 0.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(std::get<SessionWaitCommand>(ActionOf(c.text)).seconds, c.seconds) << c.text;
  }
}

TEST(SessionScript, ReadsTheSimulationCommands) {
  EXPECT_EQ(std::get<SessionLoginCommand>(ActionOf("login disconnect")).action,
            SessionLoginAction::kDisconnect);
  EXPECT_EQ(std::get<SessionLoginCommand>(ActionOf("login reconnect")).action,
            SessionLoginAction::kReconnect);
  EXPECT_EQ(std::get<SessionLoginCommand>(ActionOf("login logout")).action,
            SessionLoginAction::kLogOut);
  EXPECT_EQ(std::get<SessionLoginCommand>(ActionOf("login restore")).action,
            SessionLoginAction::kRestore);
  EXPECT_TRUE(std::get<SessionGameClientCommand>(ActionOf("game-client start")).running);
  EXPECT_FALSE(std::get<SessionGameClientCommand>(ActionOf("game-client stop")).running);

  const auto joins = std::get<SessionPlayerCommand>(ActionOf("player 3 join"));
  EXPECT_EQ(joins.index, 3);
  EXPECT_EQ(joins.action, SessionPlayerAction::kJoin);
  EXPECT_EQ(std::get<SessionPlayerCommand>(ActionOf("player 1 leave")).action,
            SessionPlayerAction::kLeave);
  EXPECT_EQ(std::get<SessionPlayerCommand>(ActionOf("player 2 decline-ready-check")).action,
            SessionPlayerAction::kDeclineReadyCheck);
  EXPECT_EQ(std::get<SessionPlayerCommand>(ActionOf("player 4 dodge")).action,
            SessionPlayerAction::kDodge);
  // An opponent shares the command type of the simulated players and is told apart by index 0.
  // That index is free because "player 0" is refused as a player number.
  const auto opponent = std::get<SessionPlayerCommand>(ActionOf("opponent decline-ready-check"));
  EXPECT_EQ(opponent.index, 0);
  EXPECT_EQ(opponent.action, SessionPlayerAction::kDeclineReadyCheck);
  // For these four commands the kind of the action is all that is checked.
  EXPECT_TRUE(std::holds_alternative<SessionMatchFoundCommand>(ActionOf("match-found")));
  EXPECT_TRUE(std::holds_alternative<SessionHelpCommand>(ActionOf("help")));
  EXPECT_TRUE(std::holds_alternative<SessionRoutesCommand>(ActionOf("routes")));
  EXPECT_TRUE(std::holds_alternative<SessionQuitCommand>(ActionOf("quit")));
}

TEST(SessionScript, ReadsFaultsForTheNextCallOfAMethod) {
  // The status runs to the end of the line, so the space within SERVICE UNAVAILABLE belongs to it.
  const auto status =
      std::get<SessionFaultCommand>(ActionOf("fault startMatchmakingV1 status SERVICE UNAVAILABLE"));
  EXPECT_EQ(status.methodName, "startMatchmakingV1");
  EXPECT_THAT(status.fault.status, Optional(std::string("SERVICE UNAVAILABLE")));
  EXPECT_FALSE(std::get<SessionFaultCommand>(ActionOf("fault quitV2 no-answer")).fault.answer);
  // Two method names are in play: the command's names the call to be disturbed, while the fault's
  // own replaces the name under which the answer comes back.
  EXPECT_THAT(std::get<SessionFaultCommand>(ActionOf("fault kickPlayerV1 call-failed")).fault.methodName,
              Optional(std::string("callFailedV1")));
  // The method name is not checked against a list of known ones: "x" passes. The error text keeps
  // its space, as the status does.
  EXPECT_EQ(std::get<SessionFaultCommand>(ActionOf("fault x error Socket closed")).fault.error,
            "Socket closed");
}

TEST(SessionScript, RefusesMalformedLinesSayingWhy) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Some near misses matter here: "12 s" splits number and unit, 2000m is 120,000 seconds against
  // the 86,400 of a day, and lower-case "get" is no call but an unknown command. A dot in a
  // fault's method name is refused as well.
  const Case cases[] = {
      {"GET", "a call needs a path"},
      {"GET vek/lobby", "a call needs a path"},
      {R"(POST /a {"queueId": 420)", "the body is not JSON"},
      {"POST /a {queueId: 420}", "the body is not JSON"},
      {"POST /a [1, 2] extra", "unexpected text after the body"},
      {"GET /a -> ok", "\"->\" needs a status"},
      {"GET /a -> 2000", "\"->\" needs a status"},
      {"GET /a -> 200x", "\"->\" needs a status"},
      {"GET /a -> 200 {", "the expected answer is not JSON"},
      {"GET /a -> 200 1 2", "unexpected text after the expected answer"},
      {"wait", "wait needs one duration"},
      {"wait 12", "wait needs one duration"},
      {"wait 12 s", "wait needs one duration"},
      {"wait -1s", "wait needs one duration"},
      {"wait 1.2.3s", "wait needs one duration"},
      {"wait 2000m", "wait is longer than a day"},
      {"login", "login needs one of"},
      {"login disconnect now", "login needs one of"},
      {"game-client run", "game-client needs start or stop"},
      {"player 5 join", "player needs a simulated player from 1 to 4"},
      {"player 0 join", "player needs a simulated player from 1 to 4"},
      {"player 2 wave", "player N needs one of"},
      {"opponent join", "opponent needs decline-ready-check or dodge"},
      {"fault", "fault needs a service method"},
      {"fault quitV2", "fault METHOD needs one of"},
      {"fault quitV2 status", "fault METHOD needs one of"},
      {"fault quit.V2 no-answer", "fault needs a service method"},
      {"match-found now", "match-found takes nothing more"},
      {"get /a", "unknown command \"get\""},
      {"jump", "unknown command \"jump\""},
  };
  for (const Case& c : cases) {
    const SessionLine line = ParseSessionLine(c.text, 1);
    // The reason is matched as a part of the error, so text around it may change without breaking
    // the table.
    EXPECT_THAT(line.error, HasSubstr(c.reason)) << c.text;
    // An error and a command exclude each other: a refused line leaves nothing to run.
    EXPECT_FALSE(line.command.has_value()) << c.text;
  }
}

TEST(SessionScript, DeeplyNestedExpectationsAreRefusedAndDeepBodiesKept) {
  // Expected answers are compared by recursion; bodies go to the plugin as they are.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The text is valid JSON, 5000 arrays inside one another, so the refusal is about depth and not
  // syntax.
  EXPECT_THAT(ParseSessionLine("GET /a -> 200 " + deep, 1).error, HasSubstr("nested deeper"));
  const SessionLine body = ParseSessionLine("POST /a " + deep, 1);
  EXPECT_EQ(body.error, "");
  EXPECT_THAT(std::get<SessionCallCommand>(body.command->action).body, Optional(deep));
}

TEST(SessionScript, CountsLinesAcrossCommentsAndBlanksAndReportsEveryError) {
  const SessionScript script = ParseSessionScript(
      "# a session\n"
      "\n"
      "GET /a -> 200\n"
      "   # indented comment\n"
      "POST /a {oops}\n"
      "wait 5s\r\n"
      "jump\n"
      "GET /b");
  // Reading goes on after the first mistake, so both bad lines are reported, in script order and
  // with their own numbers.
  EXPECT_THAT(script.errors,
              ElementsAre(HasSubstr("line 5: the body is not JSON"),
                          "line 7: unknown command \"jump\" (help lists the commands)"));
  ASSERT_EQ(script.commands.size(), 3u);
  // The commands keep the line numbers of the script, 3, 6 and 8, rather than their positions in
  // the list.
  EXPECT_EQ(script.commands[0].line, 3u);
  EXPECT_EQ(script.commands[1].line, 6u);
  // The carriage return is gone from the stored text.
  EXPECT_EQ(script.commands[1].text, "wait 5s");
  EXPECT_EQ(script.commands[2].line, 8u);
}

TEST(SessionScript, AnEmptyScriptHasNoCommands) {
  // Empty text is a valid script, not an error.
  const SessionScript script = ParseSessionScript("");
  EXPECT_THAT(script.commands, IsEmpty());
  EXPECT_THAT(script.errors, IsEmpty());
}

}  // namespace
}  // namespace vek
