#include "host/session_script.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vek {
namespace {

// The carriage return counts as a blank, so lines of a script with CRLF endings parse like the
// others.
constexpr std::string_view kBlanks = " \t\r\n";
// Expected answers are compared by recursion; deeper values are refused here.
constexpr int64_t kMaxExpectedDepth = 100;

// The result is a view into the caller's text, so it lives no longer than that text. Blank-only
// input gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The next blank-separated word, taken off the front of rest.
std::string_view NextWord(std::string_view& rest) {
  rest = Trim(rest);
  // With no blank left, find_first_of gives npos, and the minimum turns that into the whole
  // remaining text. An empty rest gives an empty word.
  const size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
  const std::string_view word = rest.substr(0, end);
  // Trimming again lets callers test rest.empty() for "nothing more on the line" and look for "->"
  // directly at the front.
  rest = Trim(rest.substr(end));
  return word;
}

// The match is case-sensitive: "get" is not a method and ends as an unknown command.
bool IsMethodWord(std::string_view word) {
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}) {
    if (word == method) return true;
  }
  return false;
}

bool IsIdentifier(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    // The cast matters: isalnum on a negative char, as a non-ASCII byte can be, is undefined.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Counts nesting on top of a reader that stores nothing; stops beyond maxDepth.
class DepthHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthHandler> {
 public:
  explicit DepthHandler(int64_t maxDepth) : maxDepth_(maxDepth) {}

  // Scalars and keys arrive here and add no depth, so [[1]] counts as two levels.
  bool Default() { return true; }
  bool StartObject() { return Enter(); }
  bool EndObject(rapidjson::SizeType) { return Leave(); }
  bool StartArray() { return Enter(); }
  bool EndArray(rapidjson::SizeType) { return Leave(); }

  bool tooDeep() const { return tooDeep_; }

 private:
  bool Enter() {
    // The limit itself is allowed: with maxDepth 100, the 100th open array or object passes and
    // the 101st sets the flag. Returning false makes the reader stop there.
    if (++depth_ > maxDepth_) tooDeep_ = true;
    return !tooDeep_;
  }
  bool Leave() {
    --depth_;
    return true;
  }

  int64_t maxDepth_;
  int64_t depth_ = 0;
  bool tooDeep_ = false;
};

struct JsonScan {
  size_t length = 0;  // the bytes of the one value at the front
  std::string error;  // not empty: there is no JSON value at the front
};

// Finds where the JSON value at the front of text ends; the iterative reader keeps any nesting
// off the stack.
// what: the value's name in a message ("body").
JsonScan ScanJsonValue(std::string_view text, int64_t maxDepth, const char* what) {
  const std::string copy(text);  // the reader wants a terminated text
  rapidjson::StringStream stream(copy.c_str());
  DepthHandler handler(maxDepth);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result =
      reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(stream,
                                                                                       handler);
  JsonScan scan;
  // This has to come before IsError(): a handler that returns false also leaves a parse error in
  // the result, and its message would hide the real reason.
  if (handler.tooDeep()) {
    scan.error = "nested deeper than " + std::to_string(maxDepth) + " levels";
  } else if (result.IsError()) {
    // The reader's offset counts from 0, the message from 1.
    scan.error = std::string(rapidjson::GetParseError_En(result.Code())) + " (at character " +
                 std::to_string(result.Offset() + 1) + " of the " + what + ")";
  } else {
    // The reader stops after one complete value, so text behind it is no error here and is left to
    // the caller. For {"a": 1} -> 200 the length is 8, just past the closing brace.
    scan.length = stream.Tell();
  }
  return scan;
}

// "-> STATUS [JSON]", the arrow already taken off.
std::string ParseExpectation(std::string_view rest, SessionCallCommand& call) {
  rest = Trim(rest);
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  // At most three digits also keeps stoul below from ever throwing; 0 to 999 get through.
  if (digits == 0 || digits > 3) return "\"->\" needs a status such as 200";
  call.expectedStatus = static_cast<uint32_t>(std::stoul(std::string(rest.substr(0, digits))));
  rest = rest.substr(digits);
  // The status must end at a blank or at the end of the line, so both 200x and 200{"a": 1} are
  // refused.
  if (!rest.empty() && kBlanks.find(rest.front()) == std::string_view::npos) {
    return "\"->\" needs a status such as 200";
  }
  rest = Trim(rest);
  if (rest.empty()) return "";
  const JsonScan scan = ScanJsonValue(rest, kMaxExpectedDepth, "expected answer");
  if (!scan.error.empty()) return "the expected answer is not JSON: " + scan.error;
  if (!Trim(rest.substr(scan.length)).empty()) {
    return "unexpected text after the expected answer: " + std::string(Trim(rest.substr(scan.length)));
  }
  // The check above left nothing behind the value, so the whole rest is the answer.
  call.expectedAnswer = std::string(rest);
  return "";
}

// The call is built locally and moved into the action only at the end, so a line that fails
// halfway leaves no partial command. The path ends at the first blank, so an arrow written
// directly against it would become part of the path.
std::string ParseCall(std::string_view method, std::string_view rest, SessionAction& action) {
  SessionCallCommand call;
  call.method = std::string(method);
  const std::string_view path = NextWord(rest);
  if (path.empty() || path.front() != '/') return "a call needs a path starting with \"/\"";
  call.path = std::string(path);
  // No JSON value can start with "->", so these two characters are enough to tell a missing body
  // from a present one.
  if (!rest.empty() && !rest.starts_with("->")) {
    // The body has no depth limit, since it is kept as text and the scan does not recurse.
    // Scanning for its end, rather than searching for the arrow, keeps a "->" inside a JSON string
    // in the body.
    const JsonScan scan = ScanJsonValue(rest, INT64_MAX, "body");
    if (!scan.error.empty()) return "the body is not JSON: " + scan.error;
    call.body = std::string(rest.substr(0, scan.length));
    rest = Trim(rest.substr(scan.length));
    if (!rest.empty() && !rest.starts_with("->")) {
      return "unexpected text after the body: " + std::string(rest);
    }
  }
  if (rest.starts_with("->")) {
    std::string error = ParseExpectation(rest.substr(2), call);
    if (!error.empty()) return error;
  }
  action = std::move(call);
  return "";
}

// Only digits and dots are taken as the number, so a sign or an exponent falls into the unit and
// is refused; a wait is never negative. For example, 1.5m splits into 1.5 and "m" and gives 90
// seconds.
std::string ParseWait(std::string_view rest, SessionAction& action) {
  const std::string_view amount = NextWord(rest);
  if (amount.empty() || !rest.empty()) return "wait needs one duration such as 12s or 500ms";
  size_t unitAt = 0;
  while (unitAt < amount.size() &&
         (std::isdigit(static_cast<unsigned char>(amount[unitAt])) || amount[unitAt] == '.')) {
    ++unitAt;
  }
  const std::string number(amount.substr(0, unitAt));
  const std::string_view unit = amount.substr(unitAt);
  double scale = 0.0;
  if (unit == "ms") scale = 0.001;
  if (unit == "s") scale = 1.0;
  if (unit == "m") scale = 60.0;
  char* end = nullptr;
  const double value = number.empty() ? NAN : std::strtod(number.c_str(), &end);
  // A scale still at 0 means an unknown or missing unit. The end check catches numbers strtod
  // reads only in part, such as 1.2.3, or not at all, such as a lone dot.
  if (scale == 0.0 || std::isnan(value) || end != number.c_str() + number.size()) {
    return "wait needs one duration such as 12s or 500ms";
  }
  const double seconds = value * scale;
  // Exactly one day passes, so 1440m is accepted. A digit string too long for a double becomes
  // infinity and is refused here too.
  if (!(seconds <= kMaxSessionWaitSeconds)) return "wait is longer than a day";
  action = SessionWaitCommand{seconds};
  return "";
}

std::string ParseLogin(std::string_view rest, SessionAction& action) {
  const std::string_view verb = NextWord(rest);
  const std::pair<const char*, SessionLoginAction> verbs[] = {
      {"disconnect", SessionLoginAction::kDisconnect},
      {"reconnect", SessionLoginAction::kReconnect},
      {"logout", SessionLoginAction::kLogOut},
      {"restore", SessionLoginAction::kRestore}};
  for (const auto& [word, loginAction] : verbs) {
    // Requiring an empty rest makes a known verb with extra words fail with the same message as an
    // unknown verb.
    if (verb == word && rest.empty()) {
      action = SessionLoginCommand{loginAction};
      return "";
    }
  }
  return "login needs one of disconnect, reconnect, logout, restore";
}

std::string ParseGameClient(std::string_view rest, SessionAction& action) {
  const std::string_view verb = NextWord(rest);
  if ((verb == "start" || verb == "stop") && rest.empty()) {
    action = SessionGameClientCommand{verb == "start"};
    return "";
  }
  return "game-client needs start or stop";
}

std::string ParsePlayer(std::string_view rest, SessionAction& action) {
  const std::string_view index = NextWord(rest);
  const std::string_view verb = NextWord(rest);
  // Exactly one character is accepted, so 01 and 12 fail. 0 is refused as well, because that index
  // stands for the other team and is set only by the opponent command.
  if (index.size() != 1 || index[0] < '1' || index[0] > '4') {
    return "player needs a simulated player from 1 to 4";
  }
  const std::pair<const char*, SessionPlayerAction> verbs[] = {
      {"join", SessionPlayerAction::kJoin},
      {"leave", SessionPlayerAction::kLeave},
      {"decline-ready-check", SessionPlayerAction::kDeclineReadyCheck},
      {"dodge", SessionPlayerAction::kDodge}};
  for (const auto& [word, playerAction] : verbs) {
    if (verb == word && rest.empty()) {
      action = SessionPlayerCommand{index[0] - '0', playerAction};
      return "";
    }
  }
  return "player N needs one of join, leave, decline-ready-check, dodge";
}

std::string ParseFault(std::string_view rest, SessionAction& action) {
  SessionFaultCommand command;
  const std::string_view method = NextWord(rest);
  // Only the shape of the name is checked here; a misspelled method still parses.
  if (!IsIdentifier(method)) return "fault needs a service method such as startMatchmakingV1";
  command.methodName = std::string(method);
  const std::string_view kind = NextWord(rest);
  if (kind == "no-answer" && rest.empty()) {
    command.fault = DevTeamBuilderFault::NoAnswer();
  } else if (kind == "call-failed" && rest.empty()) {
    command.fault = DevTeamBuilderFault::CallFailed();
  } else if (kind == "status" && !rest.empty()) {
    // The text is everything up to the end of the line, with its inner blanks kept and no quotes
    // needed.
    command.fault = DevTeamBuilderFault::Status(std::string(rest));
  } else if (kind == "error" && !rest.empty()) {
    command.fault = DevTeamBuilderFault::Error(std::string(rest));
  } else {
    return "fault METHOD needs one of no-answer, call-failed, status TEXT, error TEXT";
  }
  action = std::move(command);
  return "";
}

// A command word alone on its line.
std::string ParseAlone(std::string_view word, std::string_view rest, SessionAction value,
                       SessionAction& action) {
  if (!rest.empty()) return std::string(word) + " takes nothing more";
  action = std::move(value);
  return "";
}

// Expects trimmed text that is not empty, as ParseSessionLine passes it, so there is always a
// first word.
std::string ParseCommand(std::string_view text, SessionAction& action) {
  std::string_view rest = text;
  const std::string_view word = NextWord(rest);
  if (IsMethodWord(word)) return ParseCall(word, rest, action);
  if (word == "wait") return ParseWait(rest, action);
  if (word == "login") return ParseLogin(rest, action);
  if (word == "game-client") return ParseGameClient(rest, action);
  if (word == "player") return ParsePlayer(rest, action);
  if (word == "opponent") {
    const std::string_view verb = NextWord(rest);
    // Only these two verbs are let through, which keeps the rule that index 0 never joins or
    // leaves.
    if ((verb == "decline-ready-check" || verb == "dodge") && rest.empty()) {
      action = SessionPlayerCommand{0, verb == "dodge" ? SessionPlayerAction::kDodge
                                                       : SessionPlayerAction::kDeclineReadyCheck};
      return "";
    }
    return "opponent needs decline-ready-check or dodge";
  }
  if (word == "match-found") return ParseAlone(word, rest, SessionMatchFoundCommand{}, action);
  if (word == "fault") return ParseFault(rest, action);
  if (word == "help") return ParseAlone(word, rest, SessionHelpCommand{}, action);
  if (word == "routes") return ParseAlone(word, rest, SessionRoutesCommand{}, action);
  if (word == "quit" || word == "exit") return ParseAlone(word, rest, SessionQuitCommand{}, action);
  return "unknown command \"" + std::string(word) + "\" (help lists the commands)";
}

}  // namespace

SessionLine ParseSessionLine(std::string_view text, size_t lineNumber) {
  SessionLine line;
  const std::string_view trimmed = Trim(text);
  // A # starts a comment only at the front of the line; "wait 5s # pause" is an error because wait
  // allows nothing after its duration.
  if (trimmed.empty() || trimmed.front() == '#') return line;
  SessionAction action;
  line.error = ParseCommand(trimmed, action);
  if (line.error.empty()) {
    line.command = SessionCommand{lineNumber, std::string(trimmed), std::move(action)};
  }
  return line;
}

// Parsing goes on after a bad line, so one pass reports every error in the script.
SessionScript ParseSessionScript(std::string_view text) {
  SessionScript script;
  size_t lineNumber = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted too, so the numbers match what an editor shows.
    ++lineNumber;
    const size_t end = std::min(text.find('\n'), text.size());
    SessionLine line = ParseSessionLine(text.substr(0, end), lineNumber);
    if (!line.error.empty()) {
      script.errors.push_back("line " + std::to_string(lineNumber) + ": " + line.error);
    } else if (line.command.has_value()) {
      script.commands.push_back(std::move(*line.command));
    }
    // A newline at the very end leaves an empty text and ends the loop, so it adds no extra line.
    text = end < text.size() ? text.substr(end + 1) : std::string_view();
  }
  return script;
}

std::vector<std::string> SessionCommandHelp() {
  return {
      "METHOD /path [JSON body] [-> STATUS [JSON]]  call the local API (GET, POST, PUT, PATCH,",
      "                                DELETE); -> checks the status (a success is 200) and",
      "                                members of the answer, or a text of its error;",
      "                                -> 0 is an answer without a status (a binding error)",
      "wait 12s | wait 500ms           let virtual time pass (ms, s, m)",
      "login disconnect | reconnect | logout | restore",
      "game-client start | stop        the gameflow session's game client",
      "player N join | leave | decline-ready-check | dodge",
      "                                simulated player N (1 to 4) joins or leaves the premade,",
      "                                declines the next ready check, leaves champion select",
      "opponent decline-ready-check | dodge   the same of a player of the other team",
      "match-found                     the search finds its match now",
      "fault METHOD no-answer | call-failed | status TEXT | error TEXT",
      "                                the next call of a team-builder service method (a",
      "                                call left without an answer needs -> STATUS to pass)",
      "# text                          a comment",
      "help | routes | quit",
  };
}

}  // namespace vek
