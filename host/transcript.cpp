/*
 * Formats transcript entries as text lines or as one JSON object each and hands them to the sink.
 * The options decide which entries and bodies get through; no line ending is added here.
 */
#include "host/transcript.h"

#include <cstdio>
#include <utility>

#include "host/dev_value_json.h"

namespace vek {
namespace {

// Eleven characters wide for times up to 9999.999: 12.5 gives "[  12.500] ". The body indent in
// Write counts on this width.
std::string TimeColumn(double time) {
  char column[32];
  snprintf(column, sizeof column, "[%8.3f] ", time);
  return column;
}

// The JSON members of an entry in a fixed order: time, type, text, its own fields, body.
std::string JsonLine(const TranscriptEntry& entry) {
  DevValue::Map members;
  members.emplace_back("time", DevValue::Float(entry.time));
  members.emplace_back("type", DevValue::String(entry.type));
  members.emplace_back("text", DevValue::String(entry.text));
  // Appended without a check for equal names, so an entry's own fields should not be called time,
  // type, text or body.
  for (const auto& [key, value] : entry.fields.AsMap()) members.emplace_back(key, value);
  if (entry.body.has_value()) members.emplace_back("body", *entry.body);
  return DevValueToJson(DevValue::MakeMap(std::move(members)));
}

}  // namespace

Transcript::Transcript(TranscriptSink sink, TranscriptOptions options)
    : sink_(std::move(sink)), options_(options) {}

void Transcript::Write(const TranscriptEntry& entry) {
  // Applies to both formats, as it comes before the format is chosen.
  if (entry.verboseOnly && !options_.verbose) return;
  if (options_.format == TranscriptFormat::kJson) {
    sink_(JsonLine(entry));
    return;
  }
  const std::string indent = entry.effect ? "  " : "";
  sink_(TimeColumn(entry.time) + indent + entry.text);
  const bool wholeBody = options_.verbose || (options_.answerBodies && entry.type == "call");
  // A nil body is skipped in text, whereas the JSON form keeps it.
  if (wholeBody && entry.body.has_value() && !entry.body->IsNil()) {
    sink_(std::string(11, ' ') + indent + "    " + DevValueToJson(*entry.body));
  }
}

void Transcript::WriteText(const std::string& text) {
  if (options_.format == TranscriptFormat::kJson) {
    sink_(DevValueToJson(DevValue::MakeMap(
        {{"type", DevValue::String("text")}, {"text", DevValue::String(text)}})));
    return;
  }
  sink_(text);
}

}  // namespace vek
