// The team-builder fuzz target's input: a sequence of steps, each one line of the form
//   @<op><arguments separated by '|'>
// followed by a payload (any bytes) up to the next "\n@". The op letter says how the step
// reaches the plugin; a byte that is no op letter still picks one, so that every input means
// something:
//   g  the payload pushed as "tbdGameDtoV1"; argument: the push's status ("OK")
//   n  a notice pushed; argument: "removedFromServiceV1", "sentrelRestrictedV2",
//      "gameStartFailedV1" or "quitwardenLowPriorityQueueAbandonedV1" (any other text picks
//      one of them)
//   r  the reply to the next call of a service method; arguments: method|status|method of the
//      reply ("tbdGameDtoV1" unset, "-" the call's own); status "!" fails the call with the
//      payload as its error text
//   c  a route call; argument: "METHOD /path", or "#<n>" for the n-th route of the endpoint
//      table with its path arguments filled in; the payload is the JSON body (none if empty)
//   t  the virtual clock moved on; argument: seconds (0 to 600)
//   l  the login and configuration world: d(isconnect), r(econnect), o (log out), i (log in),
//      g<0|1> (game client running), c (chat domain name: the payload), m<0|1> (log all
//      messages)
//   s  the simulated service on its own: f (find the match), k (kick the local player),
//      a<0-3> (a simulated player joins), x<id> (that player declines the next ready check)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek::fuzz {

inline constexpr char kFuzzOps[] = "gnrctls";
inline constexpr char kStepSeparator[] = "\n@";
inline constexpr char kArgumentSeparator = '|';

struct FuzzStep {
  char op = 'g';
  std::vector<std::string_view> arguments;
  std::string_view payload;
};

// At most maxSteps steps; what follows is ignored, so that no input runs for long.
inline std::vector<FuzzStep> SplitFuzzInput(std::string_view input, size_t maxSteps) {
  std::vector<FuzzStep> steps;
  if (!input.empty() && input.front() == '@') input.remove_prefix(1);
  while (!input.empty() && steps.size() < maxSteps) {
    const size_t end = input.find(kStepSeparator);
    std::string_view text = input.substr(0, end);
    if (end == std::string_view::npos) {
      input = std::string_view();
      if (!text.empty() && text.back() == '\n') text.remove_suffix(1);  // the last line's end
    } else {
      input = input.substr(end + 2);
    }
    if (text.empty()) continue;

    FuzzStep step;
    const char op = text.front();
    step.op = std::string_view(kFuzzOps).find(op) != std::string_view::npos
                  ? op
                  : kFuzzOps[static_cast<unsigned char>(op) % (sizeof(kFuzzOps) - 1)];
    text.remove_prefix(1);
    const size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    step.payload = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty()) {
      const size_t bar = line.find(kArgumentSeparator);
      step.arguments.push_back(line.substr(0, bar));
      if (bar == std::string_view::npos) break;
      line.remove_prefix(bar + 1);
    }
    steps.push_back(step);
  }
  return steps;
}

// The text of one step, as SplitFuzzInput reads it back.
inline std::string FuzzStepText(char op, const std::string& arguments, const std::string& payload) {
  std::string text = "@";
  text += op;
  text += arguments;
  text += '\n';
  text += payload;
  text += '\n';
  return text;
}

}  // namespace vek::fuzz
