// Session scripts: the local player's side of a team-builder session, one command a line, as
// the development host runs them and as its interactive prompt reads them. The simulated
// services play every other player. A line is one of
//
//   # a comment (blank lines too)
//   POST /vek-lobby-team-builder/v1/lobby {"queueId": 420} -> 200 {"queueId": 420}
//                     a local API call: method, path (a query may follow), an optional JSON
//                     body, and optionally "->" the expected status (a success counts as 200)
//                     and a JSON value the answer must hold (members of objects as a subset;
//                     a text for an error answer is found in its message)
//   wait 12s          the virtual clock moves on (ms, s or m)
//   login disconnect | login reconnect | login logout | login restore
//   game-client start | game-client stop
//   player 2 join | leave | decline-ready-check | dodge   simulated player 2 (of 1 to 4) joins
//                     or leaves the premade, declines the next ready check, leaves champion select
//   opponent decline-ready-check | dodge   the same of a player of the other team
//   match-found       the search finds its match now
//   fault METHOD no-answer | status TEXT | call-failed | error TEXT
//                     the next call of that team-builder service method gets this answer
//   help | routes | quit
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/simulated_team_builder.h"

namespace vek {

struct SessionCallCommand {
  std::string method;  // "GET", "POST", ...
  std::string path;    // as sent, query included
  std::optional<std::string> body;            // JSON text as written
  std::optional<uint32_t> expectedStatus;     // 200 also matches a success without a status
  std::optional<std::string> expectedAnswer;  // JSON text as written
};

struct SessionWaitCommand {
  double seconds = 0.0;
};

// restore: the session resource comes back as it was at the start, logged in and connected.
enum class SessionLoginAction { kDisconnect, kReconnect, kLogOut, kRestore };

struct SessionLoginCommand {
  SessionLoginAction action = SessionLoginAction::kDisconnect;
};

struct SessionGameClientCommand {
  bool running = false;
};

enum class SessionPlayerAction { kJoin, kLeave, kDeclineReadyCheck, kDodge };

struct SessionPlayerCommand {
  int index = 0;  // 1 to 4; 0: a player of the other team (declining or dodging only)
  SessionPlayerAction action = SessionPlayerAction::kJoin;
};

struct SessionMatchFoundCommand {};

struct SessionFaultCommand {
  std::string methodName;
  DevTeamBuilderFault fault;
};

struct SessionHelpCommand {};
struct SessionRoutesCommand {};
struct SessionQuitCommand {};

using SessionAction =
    std::variant<SessionCallCommand, SessionWaitCommand, SessionLoginCommand,
                 SessionGameClientCommand, SessionPlayerCommand, SessionMatchFoundCommand,
                 SessionFaultCommand, SessionHelpCommand, SessionRoutesCommand, SessionQuitCommand>;

struct SessionCommand {
  size_t line = 0;   // counted from 1
  std::string text;  // the line without its surrounding blanks
  SessionAction action;
};

struct SessionLine {
  std::optional<SessionCommand> command;  // none: a blank line, a comment or an error
  std::string error;                      // not empty: why the line is not a command
};

// One line; lineNumber is kept in the command.
SessionLine ParseSessionLine(std::string_view text, size_t lineNumber);

struct SessionScript {
  std::vector<SessionCommand> commands;
  std::vector<std::string> errors;  // "line N: why", in line order
};

// Every line of a script; a script with errors is not to be run.
SessionScript ParseSessionScript(std::string_view text);

// The lines of the command summary that "help" prints.
std::vector<std::string> SessionCommandHelp();

// The longest wait a line may ask for: a day of virtual time.
inline constexpr double kMaxSessionWaitSeconds = 86400.0;

}  // namespace vek
