#include "host/interactive_session.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

bool RunInteractiveSession(DevTeamBuilderSession& session, FILE* in, FILE* promptOut,
                           const char* prompt) {
  bool passed = true;
  char* buffer = nullptr;  // getline's own, grown to the longest line
  size_t capacity = 0;
  size_t lineNumber = 0;
  for (;;) {
    if (prompt != nullptr && promptOut != nullptr) {
      fputs(prompt, promptOut);
      fflush(promptOut);
    }
    const ssize_t length = getline(&buffer, &capacity, in);
    if (length < 0) break;
    ++lineNumber;
    const SessionLine line = ParseSessionLine(std::string_view(buffer, static_cast<size_t>(length)),
                                              lineNumber);
    if (!line.error.empty()) {
      session.ReportLineError("line " + std::to_string(lineNumber) + ": " + line.error);
      passed = false;
      continue;
    }
    if (!line.command.has_value()) continue;
    const std::vector<std::string> unknown = session.CheckRoutes({*line.command});
    if (!unknown.empty()) {
      session.ReportLineError(unknown.front());
      passed = false;
      continue;
    }
    passed = session.Run(*line.command) && passed;
    if (session.quitRequested()) break;
  }
  free(buffer);
  return passed;
}

}  // namespace vek
