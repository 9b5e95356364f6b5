/*
 * Pairs the calls the host observed with the records the host kept of them, and words each pair as
 * a transcript entry. OnCall only stores a call and its time; Take swaps that list out, copies and
 * clears the host's records, and walks the calls in order, handing each to the method for its
 * kind. Those methods claim the first unclaimed record that fits, so pairing rests on both lists
 * being in the same order. Service calls come from the simulated login's list, which is not
 * cleared; an index kept across Takes marks what was told.
 */
#include "host/session_recorder.h"

#include <optional>
#include <utility>

#include "host/dev_resource_plugin.h"
#include "host/dev_value_json.h"
#include "host/resource_summary.h"

namespace vek {
namespace {

constexpr size_t kMaxPayloadText = 120;

// The reference points into value, which must outlive it, or to one shared nil that lives for the
// whole run, so callers need no check for a missing key.
const DevValue& Member(const DevValue& value, const char* key) {
  static const DevValue kNil;
  const DevValue* member = value.Find(key);
  return member != nullptr ? *member : kNil;
}

// The result holds at most 120 bytes, dots included: a text of 121 becomes its first 117 plus
// "...".
std::string Shortened(const std::string& text) {
  return text.size() <= kMaxPayloadText ? text : text.substr(0, kMaxPayloadText - 3) + "...";
}

std::string EventTypeName(const DevValue& eventType) {
  if (eventType.kind() == DevValue::Kind::kString) return eventType.AsString();
  // Numbered as the plugin's resource event type: Create 0, Update 1, Delete 2.
  const char* const names[] = {"Create", "Update", "Delete"};
  // A negative signed code becomes a huge unsigned one here, so -1 fails the range check below and
  // is shown as text instead of indexing the names.
  const uint64_t code = eventType.kind() == DevValue::Kind::kSigned
                            ? static_cast<uint64_t>(eventType.AsSigned())
                            : eventType.AsUnsigned();
  return code < 3 ? names[code] : eventType.ToText();
}

// A service payload (JSON text) read back into a value, for its summary and body.
std::optional<DevValue> PayloadValue(const std::string& payload) {
  if (payload.empty()) return std::nullopt;
  return DevValueFromJson(payload, nullptr);
}

// A payload that did not parse is shown raw and shortened. One with a phaseName is told by its
// phase and counter alone, with "(none)" for an empty name.
std::string PayloadSummary(const std::string& payload, const std::optional<DevValue>& value) {
  if (!value.has_value()) return Shortened(payload);
  if (const DevValue* phase = value->Find("phaseName")) {
    return "phase " + (phase->AsString().empty() ? std::string("(none)") : phase->AsString()) +
           ", counter " + Member(*value, "counter").ToText();
  }
  return SummarizeValue(*value);
}

TranscriptEntry Entry(double time, const char* type, std::string text, bool verboseOnly = false) {
  TranscriptEntry entry;
  entry.time = time;
  entry.type = type;
  entry.effect = true;
  entry.verboseOnly = verboseOnly;
  entry.text = std::move(text);
  return entry;
}

// The entry's fields are replaced as a whole by a copy with the new member at its end. Nothing
// here looks for a key that is already present.
void AddField(TranscriptEntry& entry, const char* key, DevValue value) {
  DevValue::Map fields = entry.fields.AsMap();
  fields.emplace_back(key, std::move(value));
  entry.fields = DevValue::MakeMap(std::move(fields));
}

// Each argument starts with a space, so the text can be appended straight to a request's
// description: a string argument id of abc gives " id=abc". No arguments give an empty string.
std::string ArgumentsText(const DevRequest& request) {
  std::string text;
  for (const DevArgument& argument : request.arguments) {
    text += " ";
    if (argument.name.has_value()) text += *argument.name + "=";
    text += argument.value.kind() == DevValue::Kind::kString ? argument.value.AsString()
                                                              : argument.value.ToText();
  }
  return text;
}

bool IsServicePath(std::string_view path) {
  return path == kDevServiceProxyUuidPath || path == kDevServiceProxyMethodPath;
}

// The first record not taken yet that fits; marks it taken.
template <typename Record, typename Fits>
const Record* TakeFirst(const std::vector<Record>& records, std::vector<bool>& taken, Fits fits) {
  // Starts at the front, so of two records that fit equally the earlier one goes to the earlier
  // call. The taken list must be as long as records, which Take sees to.
  for (size_t i = 0; i < records.size(); ++i) {
    if (taken[i] || !fits(records[i])) continue;
    taken[i] = true;
    return &records[i];
  }
  return nullptr;
}

// A resource event's entry: "<label> <type> <path>: <summary>".
TranscriptEntry ResourceEntry(double time, const char* label, const DevValue& payload) {
  const std::string type = EventTypeName(Member(payload, "eventType"));
  const std::string& uri = Member(payload, "uri").AsString();
  const DevValue& data = Member(payload, "data");
  std::string text = std::string(label) + " " + type + " " + uri;
  const std::string summary = SummarizeValue(data);
  if (!summary.empty()) text += ": " + summary;
  TranscriptEntry entry = Entry(time, label, std::move(text));
  AddField(entry, "eventType", DevValue::String(type));
  AddField(entry, "path", DevValue::String(uri));
  AddField(entry, "summary", DevValue::String(summary));
  // An event without data leaves the entry without a body rather than with a nil one.
  if (!data.IsNil()) entry.body = data;
  return entry;
}

}  // namespace

void SessionRecorder::OnCall(const DevCall& call, double now) {
  if (call.kind == DevCallKind::kYield) return;  // many, and nothing to tell
  // Guards the list against Take, which may swap it out on another thread.
  std::lock_guard lock(mutex_);
  noted_.push_back(NotedCall{call, now});
}

// The host's records of one Take, each taken once as the noted calls are paired with them.
struct SessionRecorder::Records {
  std::vector<DevEvent> events;
  std::vector<DevServedRequest> requests;
  std::vector<DevLogLine> logs;
  std::vector<DevServiceCall> serviceCalls;  // all so far; loginCallsSeen_ of them told
  std::vector<bool> eventTaken;
  std::vector<bool> requestTaken;
  std::vector<bool> logTaken;
};

std::vector<TranscriptEntry> SessionRecorder::Take(DevHost& host, const DevSimulatedLogin& login,
                                                   uint32_t pluginHostId) {
  // Swapping keeps the lock short and leaves noted_ empty, so a call that comes in from now on is
  // kept for the next Take.
  std::vector<NotedCall> noted;
  {
    std::lock_guard lock(mutex_);
    noted.swap(noted_);
  }
  // Filled by position: events, requests and logs are copied here, while the service calls and the
  // taken flags follow below.
  Records records{host.events(), host.requests(), host.logs(), {}, {}, {}, {}};
  // Clears everything, so a record that no call below claims is not told by a later Take either.
  host.ClearRecords();
  records.serviceCalls = login.Calls();
  records.eventTaken.resize(records.events.size());
  records.requestTaken.resize(records.requests.size());
  records.logTaken.resize(records.logs.size());

  std::vector<TranscriptEntry> entries;
  for (const NotedCall& noted_call : noted) {
    const DevCall& call = noted_call.call;
    const double time = noted_call.time;
    // Calls of other plugins are passed over; their records stay unclaimed and go away with this
    // Take.
    if (call.hostId != pluginHostId) continue;
    std::optional<TranscriptEntry> entry;
    switch (call.kind) {
      case DevCallKind::kSendEvent:
        entry = SentEvent(records, call, time);
        break;
      case DevCallKind::kRequest:
        entry = Request(records, call, time);
        break;
      case DevCallKind::kLog:
        entry = LogLine(records, call, time);
        break;
      case DevCallKind::kEventDelivery:
        entry = Delivery(records, call, time);
        break;
      case DevCallKind::kStartTimer:
        entry = Entry(time, "timer", "timer " + call.detail + " s", true);
        break;
      case DevCallKind::kTimer:
        entry = Entry(time, "timer", "timer " + call.detail + " fires", true);
        break;
      // Other kinds, the stream calls among them, make no entry.
      default:
        break;
    }
    if (entry.has_value()) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::optional<TranscriptEntry> SessionRecorder::SentEvent(Records& records, const DevCall& call,
                                                          double time) {
  const DevEvent* event =
      TakeFirst(records.events, records.eventTaken, [&](const DevEvent& candidate) {
        // For a sent event the call's detail is the event's name, so two events of one name pair
        // up in the order they were sent.
        return candidate.senderId == call.hostId && candidate.name == call.detail;
      });
  if (event == nullptr) return std::nullopt;
  // Each resource change goes out under its own name and under this one: told once.
  if (event->name == kDevJsonApiEvent) {
    ++counts_.resourceEvents;
    return ResourceEntry(time, "event", event->payload);
  }
  // The record was claimed above although no entry is made, which keeps it from being paired with
  // a later call of the same name.
  if (event->name.starts_with(std::string(kDevJsonApiEvent) + "_")) return std::nullopt;
  TranscriptEntry entry = Entry(time, "send", "send event " + event->name);
  entry.body = event->payload;
  return entry;
}

std::optional<TranscriptEntry> SessionRecorder::Request(Records& records, const DevCall& call,
                                                        double time) {
  const DevServedRequest* served =
      TakeFirst(records.requests, records.requestTaken, [&](const DevServedRequest& candidate) {
        // The call's detail is the request's description, so requests with equal descriptions are
        // told apart only by their order.
        return candidate.hostId == call.hostId && candidate.request.Describe() == call.detail;
      });
  if (served == nullptr) return std::nullopt;
  const std::string_view path = served->request.RoutePath();
  // Each request to the proxy is one call the simulated login recorded, in the same order.
  if (IsServicePath(path) && loginCallsSeen_ < records.serviceCalls.size()) {
    // The index moves on for good, so the next Take starts at the first service call not yet told.
    const DevServiceCall& service = records.serviceCalls[loginCallsSeen_++];
    std::string text = "service " + service.serviceName + "." + service.methodName;
    if (!service.payload.empty()) text += " " + Shortened(service.payload);
    TranscriptEntry entry = Entry(time, "service", std::move(text));
    AddField(entry, "service", DevValue::String(service.serviceName));
    AddField(entry, "method", DevValue::String(service.methodName));
    // Stays empty when the payload is empty or not JSON; such a raw text then shows only in the
    // entry's line, shortened.
    entry.body = PayloadValue(service.payload);
    ++counts_.serviceCalls;
    return entry;
  }
  const DevResponse& response = served->response;
  std::string text = "request " + served->request.Describe() + ArgumentsText(served->request);
  text += response.error.has_value()
              ? " -> " + std::to_string(response.status) + " \"" + *response.error + "\""
              : " -> 200";
  // Requests under this prefix are marked verbose only and left out of the request count.
  const bool registration = path.starts_with(kDevServiceProxyAsyncPrefix);
  TranscriptEntry entry = Entry(time, "request", std::move(text), registration);
  AddField(entry, "method", DevValue::String(DevMethodName(served->request.method)));
  AddField(entry, "path", DevValue::String(std::string(path)));
  if (!served->request.body.empty()) entry.body = DevValue::String(served->request.body);
  if (!registration) ++counts_.requests;
  return entry;
}

std::optional<TranscriptEntry> SessionRecorder::LogLine(Records& records, const DevCall& call,
                                                        double time) {
  const DevLogLine* line = TakeFirst(records.logs, records.logTaken, [&](const DevLogLine& candidate) {
    // Matched by host id alone, not by its text, so each log call takes the first line of its
    // plugin that is left.
    return candidate.hostId == call.hostId;
  });
  if (line == nullptr) return std::nullopt;
  // Levels 1 and 2 are counted and show without verbose; lines of the other levels are verbose
  // only.
  const bool warning = line->level == 1;
  const bool error = line->level == 2;
  std::string text;
  if (warning || error) {
    text = std::string(warning ? "warn " : "error ") + line->message;
  } else {
    std::string level = DevLogLevelName(line->level);
    // Strips the padding in front of the level's name. A name of nothing but spaces would be
    // emptied, as npos erases the whole string.
    level.erase(0, level.find_first_not_of(' '));
    text = "log " + level + " " + line->message;
  }
  TranscriptEntry entry = Entry(time, "log", std::move(text), !warning && !error);
  AddField(entry, "level", DevValue::Unsigned(line->level));
  counts_.warnings += warning;
  counts_.errors += error;
  return entry;
}

std::optional<TranscriptEntry> SessionRecorder::Delivery(Records& records, const DevCall& call,
                                                         double time) {
  const DevEvent* event =
      TakeFirst(records.events, records.eventTaken, [&](const DevEvent& candidate) {
        // Only events with sender 0 fit, so a delivery of an event from another sender finds no
        // record here and ends as a bare "delivered" line.
        return candidate.senderId == 0 && candidate.name == call.detail;
      });
  const bool reply =
      call.detail == kDevServiceProxyUuidEvent || call.detail == kDevServiceProxyMethodEvent;
  const bool push = call.detail == kDevServiceProxyAsyncEvent;
  // Does not raise the resource event count, which covers only what the plugin itself publishes.
  if (event != nullptr && !reply && !push &&
      call.detail.starts_with(std::string(kDevJsonApiEvent) + "_")) {
    // Another plugin's resource changed (the script's own doing, or the game's start).
    return ResourceEntry(time, "resource", event->payload);
  }
  if (event == nullptr || (!reply && !push)) {
    return Entry(time, "delivery", "delivered " + call.detail, true);
  }
  const DevValue& payload = event->payload;
  const std::string& payloadText = Member(payload, "payload").AsString();
  const std::optional<DevValue> value = PayloadValue(payloadText);
  std::string text = std::string(push ? "push " : "reply ") +
                     Member(payload, "serviceName").AsString() + "." +
                     Member(payload, "methodName").AsString();
  const std::string& status = Member(payload, "status").AsString();
  const std::string& error = Member(payload, "error").AsString();
  // The status is told for replies only, an error for replies and pushes alike.
  if (!push && !status.empty()) text += " " + status;
  if (!error.empty()) text += " error \"" + error + "\"";
  const std::string summary = PayloadSummary(payloadText, value);
  if (!summary.empty()) text += ": " + summary;
  TranscriptEntry entry = Entry(time, push ? "push" : "reply", std::move(text), true);
  entry.body = value;
  return entry;
}

}  // namespace vek
