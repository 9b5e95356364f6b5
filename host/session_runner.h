// A team-builder session on the development host: the real plugin library loaded beside the
// simulated world (login plugin, team-builder service, gameflow plugin, configuration keys),
// driven by session-script commands, with every command and what followed it written to a
// transcript. A session may run many scripts one after another against the one plugin.
//
//   DevTeamBuilderSession session(sink, {});
//   if (!session.Start(pluginPath)) return 1;
//   const bool passed = session.RunScript(ParseSessionScript(text), "full.session");
//   return session.Finish() && passed ? 0 : 1;
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dev_host.h"
#include "host/endpoint_table_view.h"
#include "host/session_recorder.h"
#include "host/session_script.h"
#include "host/team_builder_world.h"
#include "host/transcript.h"

namespace vek {

struct SessionTotals {
  uint64_t calls = 0;          // local API calls the script made
  uint64_t failedLines = 0;    // commands that failed, malformed lines included
  SessionCounts counts;        // what the plugin did
  std::vector<std::string> faults;  // the host's, as seen so far
};

// The bytes the plugin holds: allocated less freed (0 should the counters disagree).
uint64_t PluginLiveBytes(const DevMemoryStats& stats);

// The world sessions run in: the simulated services as the world builds them, with a champion
// select after every ready check that everyone accepted, in which the player of cell 1 offers
// the local player a trade.
DevTeamBuilderWorldOptions DevSessionWorldOptions();

class DevTeamBuilderSession {
 public:
  DevTeamBuilderSession(TranscriptSink sink, TranscriptOptions options,
                        DevTeamBuilderWorldOptions worldOptions = DevSessionWorldOptions());
  ~DevTeamBuilderSession();
  DevTeamBuilderSession(const DevTeamBuilderSession&) = delete;
  DevTeamBuilderSession& operator=(const DevTeamBuilderSession&) = delete;

  // Loads the library and runs init; false (told in the transcript) when either fails.
  bool Start(const std::string& pluginPath, const std::string& entryName = kDevPluginEntryName);

  // "line N: no route GET /path" for each call whose route is not in the endpoint table.
  std::vector<std::string> CheckRoutes(const std::vector<SessionCommand>& commands) const;

  // Runs one command and writes it with what followed; false when it failed (an unexpected
  // status or answer, an unknown route, something the simulation cannot do now).
  bool Run(const SessionCommand& command);
  // A script to its end or to quit; nothing runs when it has malformed lines or unknown
  // routes, each reported as "name:N: why". false when anything failed.
  bool RunScript(const SessionScript& script, const std::string& name);
  // A malformed line, reported as a failure.
  void ReportLineError(const std::string& error);

  bool quitRequested() const { return quitRequested_; }

  // Reads the memory statistics, shuts the plugin down and writes the closing summary;
  // true when the plugin ran and shut down without a fault. Once only.
  bool Finish();

  DevMemoryStats MemoryStats();
  SessionTotals Totals() const;
  const DevEndpointTableView& endpoints() const { return endpoints_; }
  DevHost& host() { return *host_; }
  DevTeamBuilderWorld& world() { return *world_; }
  Transcript& transcript() { return transcript_; }

 private:
  void OnCall(const DevCall& call);
  bool RunCall(const SessionCommand& command, const SessionCallCommand& call);
  bool RunSimulation(const SessionCommand& command);
  void WriteFailure(double time, const std::string& text);
  // What happened that the script foresaw: an indented note, not a failure.
  void WriteNote(double time, const std::string& text);
  // Writes what the plugin did since the last flush, as effects of the command before.
  void FlushEffects(bool verboseOnly = false);
  void FlushFaults();
  // Every route with its body; withBodyMembers adds a line for each member of a body's type.
  void WriteRoutes(bool withBodyMembers);
  void WriteSummary(const DevMemoryStats& stats);
  void AnswerStuckWait();

  Transcript transcript_;
  SessionRecorder recorder_;
  std::unique_ptr<DevHost> host_;
  std::unique_ptr<DevTeamBuilderWorld> world_;
  DevLoginSession restoredLogin_;  // what "login restore" brings back
  DevPlugin plugin_;
  DevEndpointTableView endpoints_;
  bool running_ = false;
  bool finished_ = false;
  bool quitRequested_ = false;
  uint64_t calls_ = 0;
  uint64_t failedLines_ = 0;
  size_t faultsSeen_ = 0;
  // The stuck-wait guard: the plugin's yields in a row, and what it did about them during the
  // command that runs.
  uint64_t yieldsInARow_ = 0;
  std::vector<std::string> stuckNotes_;
  bool closing_ = false;  // the host is going: calls are no longer observed
};

}  // namespace vek
