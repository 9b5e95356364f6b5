#include "host/session_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "host/answer_expectation.h"
#include "host/dev_value_json.h"
#include "host/endpoint_call.h"
#include "host/resource_summary.h"

namespace vek {
namespace {

// A plugin that yields this often in a row, doing nothing else, waits for an answer that no
// one will give (time stands still while it waits): the host fails the newest service call so
// that the session can go on. Far more yields than any simulated answer needs, far fewer than
// a user would wait for.
constexpr uint64_t kStuckYields = 20000;
// Still waiting after the failed answer: the plugin cannot be brought back.
constexpr uint64_t kHopelessYields = 10 * kStuckYields;

// The longest request body a call's line shows; the JSON transcript keeps it whole.
constexpr size_t kMaxBodyText = 120;

// Where an endpoint-table argument comes from: the request's body.
constexpr uint32_t kBodyArgumentLocation = 5;

// The first player of the other team in the simulated champion select (cell 5).
constexpr uint64_t kOpponentSummonerId = 3005;

// What an answer's status 0 means: a binding error, which the plugin answers without a status.
constexpr char kNoStatusNote[] = "no status: binding error";

// A success without a status set is the host's 200.
uint32_t EffectiveStatus(const DevResponse& response) {
  // Status 0 together with an error stays 0, so a failure without a status does not pass for a
  // success.
  if (response.status == 0 && !response.error.has_value()) return 200;
  return response.status;
}

std::string_view RoutePathOf(std::string_view path) {
  // Without a query find gives npos, the largest size, and min then keeps the whole path: "/a?b=1"
  // becomes "/a", and "/a" stays as it is.
  return path.substr(0, std::min(path.find('?'), path.size()));
}

DevValue Fields(DevValue::Map members) {
  return DevValue::MakeMap(std::move(members));
}

// For lines that have no answer of their own to tell: simulation commands, and calls that match no
// route.
TranscriptEntry CommandEntry(double time, const SessionCommand& command, const char* type) {
  TranscriptEntry entry;
  entry.time = time;
  entry.type = type;
  entry.text = command.text;
  entry.fields = Fields({{"line", DevValue::Unsigned(command.line)}});
  return entry;
}

// "1 call", "2 calls".
std::string Count(uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string PlayerName(int index) {
  return index == 0 ? "a player of the other team" : "player " + std::to_string(index);
}

}  // namespace

uint64_t PluginLiveBytes(const DevMemoryStats& stats) {
  // Gives 0 instead of wrapping to a huge number when more bytes are counted as freed than as
  // allocated.
  return stats.BytesAllocated() >= stats.BytesFreed() ? stats.BytesAllocated() - stats.BytesFreed()
                                                      : 0;
}

DevTeamBuilderWorldOptions DevSessionWorldOptions() {
  DevTeamBuilderWorldOptions options;
  DevChampSelectOptions champSelect;
  champSelect.tradeOfferCellId = 1;
  options.service.champSelect = champSelect;
  return options;
}

DevTeamBuilderSession::DevTeamBuilderSession(TranscriptSink sink, TranscriptOptions options,
                                             DevTeamBuilderWorldOptions worldOptions)
    : transcript_(std::move(sink), options),
      restoredLogin_(worldOptions.login.value_or(DevLoginSession{})) {
  DevHostOptions hostOptions;
  // The callback keeps this and reads host_, so the session must stay at one address, and host_
  // must be set before a call arrives.
  hostOptions.onCall = [this](const DevCall& call) { OnCall(call); };
  host_ = std::make_unique<DevHost>(std::move(hostOptions));
  // The world takes the options over by move, which is why restoredLogin_ copied its login in the
  // initializer list, before this line.
  world_ = std::make_unique<DevTeamBuilderWorld>(*host_, std::move(worldOptions));
}

DevTeamBuilderSession::~DevTeamBuilderSession() {
  // Must come first: unique_ptr's reset empties the pointer before it deletes, so a call made
  // while the plugin shuts down would find host_ null in OnCall.
  closing_ = true;
  // The world was built on *host_, so it goes before the host.
  world_.reset();
  host_.reset();  // shuts down a plugin still running
}

void DevTeamBuilderSession::OnCall(const DevCall& call) {
  if (closing_) return;
  recorder_.OnCall(call, host_->Now());
  if (call.kind != DevCallKind::kYield) {
    // Any other call counts as progress, so only an unbroken run of yields reaches the limits.
    yieldsInARow_ = 0;
    return;
  }
  ++yieldsInARow_;
  // Testing for equality makes each limit act once in a run of yields: at 20000 the newest service
  // call is failed, and only if 180000 more follow without a different call does the process end.
  if (yieldsInARow_ == kStuckYields) AnswerStuckWait();
  if (yieldsInARow_ == kHopelessYields) {
    fprintf(stderr, "vek-dev-host: the plugin still waits after its call was failed; giving up\n");
    // Ends the process with code 3 without running destructors or exit handlers; a normal return
    // would only lead back into the plugin's wait.
    std::_Exit(3);
  }
}

// Runs inside the plugin's own yield, by way of OnCall. The note left in stuckNotes_ makes the
// current line fail once the plugin has gone on.
void DevTeamBuilderSession::AnswerStuckWait() {
  const std::vector<DevServiceCall> calls = world_->login.Calls();
  // Without a service call there is nothing to fail, and the wait runs on to the hopeless limit.
  if (calls.empty()) return;
  const DevServiceCall& call = calls.back();
  DevServiceReply reply;
  reply.status = "";
  reply.error = "no answer from " + call.serviceName + "." + call.methodName;
  stuckNotes_.push_back("the plugin waited for " + call.serviceName + "." + call.methodName +
                        ", which never answers; the host failed the call to go on");
  world_->login.Reply(call, reply);
}

// A failed load or init leaves running_ false, which makes Run refuse its lines and Finish return
// false.
bool DevTeamBuilderSession::Start(const std::string& pluginPath, const std::string& entryName) {
  plugin_ = host_->LoadLibrary(pluginPath, entryName);
  if (!plugin_.loaded()) {
    WriteFailure(host_->Now(), "cannot load the plugin: " + plugin_.error());
    return false;
  }
  size_t routes = 0;
  // Read once, before Init; the route checks and the routes list all work from this result. A
  // plugin without a table has no routes, so its call lines fail the route check.
  if (const EndpointTable* table = plugin_.endpointTable()) {
    endpoints_ = ReadEndpointTable(*table);
    routes = endpoints_.endpoints.size();
  }
  TranscriptEntry loaded;
  loaded.time = host_->Now();
  loaded.type = "note";
  loaded.text = "loaded " + pluginPath + ": plugin \"" + plugin_.shortName() + "\", API " +
                plugin_.version().ToString() + ", " + std::to_string(routes) + " routes";
  loaded.fields = Fields({{"plugin", DevValue::String(plugin_.shortName())},
                          {"routes", DevValue::Unsigned(routes)}});
  transcript_.Write(loaded);
  const bool initialized = plugin_.Init();
  host_->RunUntilIdle();
  FlushEffects(true);  // reading the resources it observes: told in verbose transcripts only
  // Has to follow the flush, because Take does the counting: reset any earlier, what init did
  // would still enter the totals.
  recorder_.ResetCounts();
  if (!initialized) {
    WriteFailure(host_->Now(), "the plugin's init returned false");
    return false;
  }
  running_ = true;
  return true;
}

std::vector<std::string> DevTeamBuilderSession::CheckRoutes(
    const std::vector<SessionCommand>& commands) const {
  std::vector<std::string> errors;
  for (const SessionCommand& command : commands) {
    const auto* call = std::get_if<SessionCallCommand>(&command.action);
    if (call == nullptr) continue;
    // The query is cut off for the lookup, while the message shows the path as it was given.
    if (FindEndpointForPath(endpoints_, DevMethodFromName(call->method),
                            RoutePathOf(call->path)) == nullptr) {
      errors.push_back("line " + std::to_string(command.line) + ": no route " + call->method +
                       " " + call->path + " (routes lists them)");
    }
  }
  return errors;
}

bool DevTeamBuilderSession::Run(const SessionCommand& command) {
  if (!running_) {
    WriteFailure(host_->Now(), "line " + std::to_string(command.line) + ": the plugin is not running");
    // Counted here because this return skips the count at the end.
    ++failedLines_;
    return false;
  }
  // Both belong to one line: a leftover note would fail this line for an earlier wait, and
  // leftover yields would bring its limit closer.
  stuckNotes_.clear();
  yieldsInARow_ = 0;
  bool passed;
  if (const auto* call = std::get_if<SessionCallCommand>(&command.action)) {
    passed = RunCall(command, *call);
  } else {
    passed = RunSimulation(command);
  }
  if (!passed) ++failedLines_;
  return passed;
}

bool DevTeamBuilderSession::RunCall(const SessionCommand& command,
                                    const SessionCallCommand& call) {
  const double time = host_->Now();
  const std::string where = "line " + std::to_string(command.line) + ": ";
  if (FindEndpointForPath(endpoints_, DevMethodFromName(call.method), RoutePathOf(call.path)) ==
      nullptr) {
    transcript_.Write(CommandEntry(time, command, "command"));
    WriteFailure(time, where + "no route " + call.method + " " + call.path + " (routes lists them)");
    return false;
  }
  EndpointCall request(plugin_, call.method + " " + call.path);
  if (call.body.has_value()) request.Json(*call.body);
  const DevResponse response = request.Send();
  host_->RunUntilIdle();
  ++calls_;

  const uint32_t status = EffectiveStatus(response);
  std::string text = call.method + " " + call.path;
  if (call.body.has_value()) {
    text += " " + (call.body->size() <= kMaxBodyText ? *call.body
                                                      : call.body->substr(0, kMaxBodyText) + "...");
  }
  text += " -> " + std::to_string(status);
  // The plugin sets no status on a request whose arguments did not bind (a missing or
  // malformed argument); the line says so rather than leave a bare 0.
  const bool bindingError = status == 0 && response.error.has_value();
  if (bindingError) text += std::string(" (") + kNoStatusNote + ")";
  const std::string summary = response.error.has_value() ? "" : SummarizeValue(response.result);
  if (response.error.has_value()) {
    text += " \"" + *response.error + "\"";
  } else if (!summary.empty()) {
    text += ": " + summary;
  }
  TranscriptEntry entry;
  entry.time = time;
  entry.type = "call";
  entry.text = std::move(text);
  DevValue::Map fields{{"line", DevValue::Unsigned(command.line)},
                       {"method", DevValue::String(call.method)},
                       {"path", DevValue::String(call.path)},
                       {"status", DevValue::Unsigned(status)}};
  if (bindingError) fields.emplace_back("statusNote", DevValue::String(kNoStatusNote));
  if (call.body.has_value()) fields.emplace_back("requestBody", DevValue::String(*call.body));
  if (call.expectedStatus.has_value()) {
    fields.emplace_back("expectedStatus", DevValue::Unsigned(*call.expectedStatus));
  }
  if (response.error.has_value()) fields.emplace_back("error", DevValue::String(*response.error));
  fields.emplace_back("summary", DevValue::String(summary));
  entry.fields = Fields(std::move(fields));
  if (!response.result.IsNil()) entry.body = response.result;
  transcript_.Write(entry);

  // A call whose service call never answered fails, unless the line expects a status: then
  // the script foresaw it (a "fault ... no-answer") and the answer decides; the note stays.
  std::vector<std::string> failures;
  for (const std::string& note : stuckNotes_) {
    if (call.expectedStatus.has_value()) {
      WriteNote(time, where + note);
    } else {
      failures.push_back(note);
    }
  }
  if (call.expectedStatus.has_value() && status != *call.expectedStatus) {
    failures.push_back("expected status " + std::to_string(*call.expectedStatus) + ", got " +
                       std::to_string(status));
  }
  if (call.expectedAnswer.has_value()) {
    std::string error;
    const std::optional<DevValue> expected = DevValueFromJson(*call.expectedAnswer, &error);
    const std::string mismatch =
        expected.has_value() ? AnswerMismatch(response, *expected) : "the expected answer: " + error;
    if (!mismatch.empty()) failures.push_back(mismatch);
  }
  for (const std::string& failure : failures) WriteFailure(time, where + failure);
  FlushEffects();
  return failures.empty();
}

bool DevTeamBuilderSession::RunSimulation(const SessionCommand& command) {
  const double time = host_->Now();
  const std::string where = "line " + std::to_string(command.line) + ": ";
  DevTeamBuilderWorld& world = *world_;
  std::string failure;
  bool quiet = false;  // help and routes print their own lines
  const SessionAction& action = command.action;
  if (!std::holds_alternative<SessionHelpCommand>(action) &&
      !std::holds_alternative<SessionRoutesCommand>(action)) {
    transcript_.Write(CommandEntry(time, command, "command"));
  } else {
    quiet = true;
  }

  if (const auto* wait = std::get_if<SessionWaitCommand>(&action)) {
    host_->AdvanceClock(wait->seconds);
  } else if (const auto* login = std::get_if<SessionLoginCommand>(&action)) {
    switch (login->action) {
      case SessionLoginAction::kDisconnect:
        world.Disconnect();
        break;
      case SessionLoginAction::kReconnect:
        world.Reconnect();
        break;
      case SessionLoginAction::kLogOut:
        world.LogOut();
        break;
      case SessionLoginAction::kRestore:
        world.SetLoginSession(restoredLogin_);
        break;
    }
  } else if (const auto* gameClient = std::get_if<SessionGameClientCommand>(&action)) {
    world.SetGameClientRunning(gameClient->running);
  } else if (const auto* player = std::get_if<SessionPlayerCommand>(&action)) {
    const DevTeamBuilderPlayer simulated = DevSimulatedPlayer(player->index);
    switch (player->action) {
      case SessionPlayerAction::kJoin:
        if (world.teamBuilder.AddPlayer(simulated) < 0) {
          failure = PlayerName(player->index) +
                    " cannot join: the local player has no premade in the lobby, or it is full";
        }
        break;
      case SessionPlayerAction::kLeave:
        if (!world.teamBuilder.RemovePlayer(simulated.summonerId)) {
          failure = PlayerName(player->index) + " is not in the local player's premade";
        }
        break;
      case SessionPlayerAction::kDeclineReadyCheck:
        world.teamBuilder.DeclineNextReadyCheck(player->index == 0 ? 0 : simulated.summonerId);
        break;
      case SessionPlayerAction::kDodge:
        if (!world.teamBuilder.Dodge(player->index == 0 ? kOpponentSummonerId
                                                        : simulated.summonerId)) {
          failure = "there is no champion select to leave";
        }
        break;
    }
  } else if (std::holds_alternative<SessionMatchFoundCommand>(action)) {
    if (!world.teamBuilder.FindMatch()) failure = "there is no search to find a match for";
  } else if (const auto* fault = std::get_if<SessionFaultCommand>(&action)) {
    world.teamBuilder.FailNext(fault->methodName, fault->fault);
  } else if (std::holds_alternative<SessionHelpCommand>(action)) {
    for (const std::string& line : SessionCommandHelp()) transcript_.WriteText(line);
    transcript_.WriteText("Routes (with the members of each body):");
    WriteRoutes(true);
  } else if (std::holds_alternative<SessionRoutesCommand>(action)) {
    WriteRoutes(false);
  } else if (std::holds_alternative<SessionQuitCommand>(action)) {
    quitRequested_ = true;
  }
  host_->RunUntilIdle();
  std::vector<std::string> failures = stuckNotes_;
  if (!failure.empty()) failures.push_back(failure);
  for (const std::string& text : failures) WriteFailure(time, where + text);
  if (!quiet) FlushEffects();
  return failures.empty();
}

bool DevTeamBuilderSession::RunScript(const SessionScript& script, const std::string& name) {
  // Script errors and unknown routes are gathered before anything runs. One of them keeps the
  // whole script back, so a typo in its last line does not leave the session half done.
  std::vector<std::string> errors = script.errors;
  for (std::string& error : CheckRoutes(script.commands)) errors.push_back(std::move(error));
  if (!errors.empty()) {
    for (const std::string& error : errors) ReportLineError(name + ", " + error);
    return false;
  }
  const uint64_t failedBefore = failedLines_;
  for (const SessionCommand& command : script.commands) {
    // The result is not needed: a failed line does not stop the script and shows in failedLines_.
    Run(command);
    if (quitRequested_) break;
  }
  // Compared with the count at the start, so failures from before this script are not held against
  // it.
  return failedLines_ == failedBefore;
}

void DevTeamBuilderSession::ReportLineError(const std::string& error) {
  WriteFailure(host_->Now(), error);
  ++failedLines_;
}

void DevTeamBuilderSession::WriteNote(double time, const std::string& text) {
  TranscriptEntry entry;
  entry.time = time;
  entry.type = "note";
  entry.effect = true;
  entry.text = text;
  transcript_.Write(entry);
}

// Only writes; raising failedLines_ is left to the callers, so that a line with three failures
// counts once.
void DevTeamBuilderSession::WriteFailure(double time, const std::string& text) {
  TranscriptEntry entry;
  entry.time = time;
  entry.type = "failure";
  entry.text = "FAILED " + text;
  entry.fields = Fields({{"reason", DevValue::String(text)}});
  transcript_.Write(entry);
}

void DevTeamBuilderSession::FlushEffects(bool verboseOnly) {
  // Take needs the plugin's host id, so for a plugin that did not load only the faults are told.
  if (plugin_.loaded()) {
    for (TranscriptEntry& entry : recorder_.Take(*host_, world_->login, plugin_.hostId())) {
      // The flag can only be added here: an entry already marked verbose stays so.
      entry.verboseOnly = entry.verboseOnly || verboseOnly;
      transcript_.Write(entry);
    }
  }
  FlushFaults();
}

void DevTeamBuilderSession::FlushFaults() {
  const std::vector<std::string> faults = host_->faults();
  // The host returns its whole list each time and faultsSeen_ keeps the position in it, so a fault
  // is written once, stamped with the time of this flush and not of the fault itself.
  for (; faultsSeen_ < faults.size(); ++faultsSeen_) {
    TranscriptEntry entry;
    entry.time = host_->Now();
    entry.type = "fault";
    entry.effect = true;
    entry.text = "FAULT " + faults[faultsSeen_];
    transcript_.Write(entry);
  }
}

void DevTeamBuilderSession::WriteRoutes(bool withBodyMembers) {
  std::vector<const DevEndpointView*> routes;
  for (const DevEndpointView& endpoint : endpoints_.endpoints) routes.push_back(&endpoint);
  std::sort(routes.begin(), routes.end(), [](const DevEndpointView* a, const DevEndpointView* b) {
    return std::tie(a->path, a->method) < std::tie(b->path, b->method);
  });
  for (const DevEndpointView* route : routes) {
    std::string line = "  " + DevMethodName(route->method) + " " + route->path;
    std::vector<std::string> members;
    for (const DevArgumentView& argument : route->arguments) {
      if (argument.location != kBodyArgumentLocation) continue;
      line += "  (body: " + argument.name + ", " +
              DescribeTypeRef(endpoints_, argument.kind, argument.elementKind,
                              argument.typeName) +
              ")";
      if (withBodyMembers && !argument.typeName.empty()) {
        for (std::string& member : DescribeTypeMembers(endpoints_, argument.typeName)) {
          members.push_back(std::move(member));
        }
      }
    }
    transcript_.WriteText(line);
    for (const std::string& member : members) transcript_.WriteText("      " + member);
  }
}

DevMemoryStats DevTeamBuilderSession::MemoryStats() {
  // A plugin that did not start is not asked and gives default stats.
  return running_ ? plugin_.MemoryStats() : DevMemoryStats{};
}

SessionTotals DevTeamBuilderSession::Totals() const {
  // The recorder's counts cover only what has been flushed, so effects still waiting are not in
  // them.
  return SessionTotals{calls_, failedLines_, recorder_.counts(), host_->faults()};
}

bool DevTeamBuilderSession::Finish() {
  // A second call does nothing and returns false, whatever the first one returned.
  if (finished_) return false;
  finished_ = true;
  FlushEffects();
  // Taken before the shutdown, so the summary's live bytes are what the plugin held while it ran.
  const DevMemoryStats stats = MemoryStats();
  // A plugin whose init failed is loaded as well, so it is also shut down here unless its state
  // says that this was done.
  if (plugin_.loaded() && plugin_.state() != DevPluginState::kShutDown) {
    plugin_.Shutdown();
    TranscriptEntry entry;
    entry.time = host_->Now();
    entry.type = "note";
    entry.text = "shut down";
    transcript_.Write(entry);
  }
  // What the shutdown set off is written as verbose only, yet it enters the totals, since the
  // summary comes after it.
  FlushEffects(true);
  WriteSummary(stats);
  // Failed lines do not change this result; callers find them in Totals.
  return running_ && host_->faults().empty();
}

void DevTeamBuilderSession::WriteSummary(const DevMemoryStats& stats) {
  const SessionCounts& counts = recorder_.counts();
  const std::vector<std::string> faults = host_->faults();
  const uint64_t liveBytes = PluginLiveBytes(stats);
  // Gives each summary line its numbers twice, worded in the text and as separate fields, so a new
  // number has to be added in both places.
  auto line = [&](std::string text, DevValue::Map fields) {
    TranscriptEntry entry;
    entry.time = host_->Now();
    entry.type = "summary";
    entry.text = std::move(text);
    entry.fields = Fields(std::move(fields));
    transcript_.Write(entry);
  };
  line("calls: " + Count(calls_, "local API call") + ", " + Count(failedLines_, "failed line") +
           "; " + Count(counts.serviceCalls, "service call") + ", " +
           Count(counts.requests, "request") + " to other plugins",
       {{"calls", DevValue::Unsigned(calls_)},
        {"failedLines", DevValue::Unsigned(failedLines_)},
        {"serviceCalls", DevValue::Unsigned(counts.serviceCalls)},
        {"requests", DevValue::Unsigned(counts.requests)}});
  line("events: " + Count(counts.resourceEvents, "resource event") + " published; " +
           Count(counts.warnings, "warning") + ", " + Count(counts.errors, "error") + " logged",
       {{"resourceEvents", DevValue::Unsigned(counts.resourceEvents)},
        {"warnings", DevValue::Unsigned(counts.warnings)},
        {"errors", DevValue::Unsigned(counts.errors)}});
  line("memory: " + std::to_string(liveBytes) + " live bytes, peak " +
           std::to_string(stats.PeakLiveBytes()) + " bytes; " +
           std::to_string(stats.Allocations()) + " allocations, " +
           std::to_string(stats.Frees()) + " frees",
       {{"liveBytes", DevValue::Unsigned(liveBytes)},
        {"peakBytes", DevValue::Unsigned(stats.PeakLiveBytes())},
        {"allocations", DevValue::Unsigned(stats.Allocations())},
        {"frees", DevValue::Unsigned(stats.Frees())}});
  line("faults: " + (faults.empty() ? std::string("none") : std::to_string(faults.size())),
       {{"faults", DevValue::Unsigned(faults.size())}});
}

}  // namespace vek
