// The transcript of a team-builder session: what the script did and what followed, entry by
// entry with the virtual time, as readable lines ("[   5.000]   event Update /path: summary")
// or as one JSON object per line for tools. Verbose transcripts add every log line, the
// service's pushes and replies, the plugin's timers and whole JSON bodies; JSON entries carry
// their bodies always.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/dev_value.h"

namespace vek {

enum class TranscriptFormat { kText, kJson };

struct TranscriptOptions {
  bool verbose = false;
  TranscriptFormat format = TranscriptFormat::kText;
  bool answerBodies = false;  // whole answers of local API calls also when not verbose
};

struct TranscriptEntry {
  double time = 0.0;  // virtual seconds since the host started
  // "command", "call", "event", "request", "service", "push", "reply", "log", "timer",
  // "failure", "fault", "note", "summary"
  std::string type;
  bool effect = false;       // follows from the command before it; indented
  bool verboseOnly = false;  // left out of transcripts that are not verbose
  std::string text;          // the readable line, without time and indent
  DevValue fields = DevValue::MakeMap({});  // further members of the JSON object
  std::optional<DevValue> body;             // the whole value behind the summary
};

// Receives each finished line, without its line break.
using TranscriptSink = std::function<void(const std::string& line)>;

class Transcript {
 public:
  Transcript(TranscriptSink sink, TranscriptOptions options);

  void Write(const TranscriptEntry& entry);
  // A line of its own (help, the route list), outside the entries: text only, no time.
  void WriteText(const std::string& text);

  const TranscriptOptions& options() const { return options_; }

 private:
  TranscriptSink sink_;
  TranscriptOptions options_;
};

}  // namespace vek
