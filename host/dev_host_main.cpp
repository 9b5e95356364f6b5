// vek-dev-host: the team-builder plugin on the development host. By default it runs session
// scripts (or a prompt for their commands) against the simulated services and prints the
// transcript; --describe loads a plugin library, prints its identity and endpoint table, runs
// init, lets pending work run and shuts it down, printing every call across the boundary.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dev_host.h"
#include "host/endpoint_table_view.h"
#include "host/interactive_session.h"
#include "host/session_runner.h"

namespace vek {
namespace {

// The default path is joined in by literal concatenation, so VEK_DEFAULT_PLUGIN_PATH must be a
// string literal. The text goes to stdout when help is asked for and to stderr when the arguments
// are refused.
constexpr char kUsage[] =
    "usage: vek-dev-host [--verbose] [--json] [--plugin plugin.so] [script.session ... | -]\n"
    "       vek-dev-host --interactive [--verbose] [--json] [--plugin plugin.so]\n"
    "       vek-dev-host --describe [--api-version MAJOR.MINOR.PATCH] [--entry NAME] [plugin.so]\n"
    "  Runs session scripts (\"-\": standard input) against the team-builder plugin and the\n"
    "  simulated services, printing the transcript; without a script on a terminal it opens a\n"
    "  prompt for the same commands. --verbose prints whole JSON bodies and every log line,\n"
    "  --json one JSON object per line. --describe (also: a plugin.so or --entry without a\n"
    "  script, or no argument at all outside a terminal) prints the plugin's identity and\n"
    "  endpoint table and every call across the boundary from init to shutdown.\n"
    "  The plugin by default: " VEK_DEFAULT_PLUGIN_PATH "\n";

// host, entryName and entryGiven serve describe mode; RunSessions reads only pluginPath,
// transcript and scripts. entryGiven is kept apart from entryName because naming the default entry
// explicitly still selects describe mode.
struct ProgramOptions {
  DevHostOptions host;
  std::string pluginPath = VEK_DEFAULT_PLUGIN_PATH;
  std::string entryName = kDevPluginEntryName;
  bool entryGiven = false;
  bool describe = false;
  bool interactive = false;
  TranscriptOptions transcript;
  std::vector<std::string> scripts;
};

// Takes exactly three numbers separated by dots and leaves *version untouched on failure.
bool ParseVersion(const char* text, DevApiVersion* version) {
  unsigned major = 0, minor = 0, patch = 0;
  char rest = 0;
  // The trailing %c catches leftovers: "1.2.3" converts three items and passes, "1.2.3x" converts
  // four and "1.2" two, so both are refused.
  if (sscanf(text, "%u.%u.%u%c", &major, &minor, &patch, &rest) != 3) return false;
  *version = DevApiVersion{major, minor, patch};
  return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
  // The size test must come first: with a text shorter than the suffix, text.size() - length would
  // wrap around to a huge position.
  const size_t length = strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// 0: parsed; -1: help printed; otherwise the exit status.
int ParseArguments(int argc, char** argv, ProgramOptions* options) {
  bool describeAsked = false;
  bool libraryNamed = false;  // a library given on its own, as before sessions existed
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option that needs a value matches only if another argument follows. As the last argument
    // it falls through to the final branch, which prints the usage and gives status 2.
    if (argument == "--api-version" && i + 1 < argc) {
      if (!ParseVersion(argv[++i], &options->host.apiVersion)) {
        fprintf(stderr, "vek-dev-host: not a version: %s\n%s", argv[i], kUsage);
        return 2;
      }
    } else if (argument == "--entry" && i + 1 < argc) {
      // The value is consumed whatever it looks like, so an entry name ending in ".so" is not
      // taken for a library.
      options->entryName = argv[++i];
      options->entryGiven = true;
    } else if (argument == "--plugin" && i + 1 < argc) {
      options->pluginPath = argv[++i];
    } else if (argument == "--describe") {
      describeAsked = true;
    } else if (argument == "--interactive") {
      options->interactive = true;
    } else if (argument == "--verbose") {
      options->transcript.verbose = true;
    } else if (argument == "--json") {
      options->transcript.format = TranscriptFormat::kJson;
    } else if (argument == "--help" || argument == "-h") {
      fputs(kUsage, stdout);
      return -1;
    } else if (EndsWith(argument, ".so") && !libraryNamed) {
      options->pluginPath = argument;
      libraryNamed = true;
    } else if (argument == "-" || argument[0] != '-') {
      options->scripts.push_back(argument);
    } else {
      fputs(kUsage, stderr);
      return 2;
    }
  }
  // Scripts win over a bare library: "a.so" alone is described, while "a.so run.session" runs the
  // script against a.so. Only an explicit --describe conflicts with a script or --interactive.
  const bool sessionAsked = !options->scripts.empty() || options->interactive;
  if (describeAsked && sessionAsked) {
    fputs("vek-dev-host: --describe runs no script\n", stderr);
    fputs(kUsage, stderr);
    return 2;
  }
  options->describe =
      describeAsked || (!sessionAsked && (libraryNamed || options->entryGiven)) ||
      // No argument at all outside a terminal: the description, as before sessions existed.
      (argc == 1 && isatty(STDIN_FILENO) == 0);
  return 0;
}

// The host's call observer in describe mode, run once a call has been recorded and the host's
// mutex released.
void PrintCall(const DevCall& call) {
  const char* name = DevCallKindName(call.kind);
  const char* space = call.detail.empty() ? "" : " ";
  // A count of 3 prints as " (x3)"; a single call gets no suffix.
  const std::string repeat = call.repeat > 1 ? " (x" + std::to_string(call.repeat) + ")" : "";
  if (IsPluginToHostCall(call.kind)) {
    printf("  plugin %u -> host: %s%s%s%s\n", call.hostId, name, space, call.detail.c_str(),
           repeat.c_str());
  } else {
    printf("  host -> plugin %u: %s%s%s\n", call.hostId, name, space, call.detail.c_str());
  }
  // Flushed line by line, so that if the plugin crashes the process, the output still ends with
  // the last recorded call even when stdout is a pipe.
  fflush(stdout);
}

// Walks one plugin through its whole life in a fixed order. The status is 0 only if init returned
// true and no fault was recorded; a failed load gives 1 at once.
int Describe(ProgramOptions& options) {
  // Has to be set before the host is built, because DevHost takes its options by value.
  options.host.onCall = PrintCall;
  DevHost host(options.host);
  const char* path = options.pluginPath.c_str();
  printf("Loading %s (host plugin API %s)\n", path, options.host.apiVersion.ToString().c_str());
  DevPlugin plugin = host.LoadLibrary(path, options.entryName);
  if (!plugin.loaded()) {
    printf("Load failed: %s\n", plugin.error().c_str());
    return 1;
  }
  printf("Plugin \"%s\": host id %u, plugin API %s\n", plugin.shortName().c_str(), plugin.hostId(),
         plugin.version().ToString().c_str());
  if (const EndpointTable* table = plugin.endpointTable()) {
    printf("Endpoint table: %u endpoints, %u types, %u events\n", table->endpointCount,
           table->typeCount, table->eventCount);
    for (const std::string& line : DescribeEndpointTable(ReadEndpointTable(*table))) {
      printf("  %s\n", line.c_str());
    }
  } else {
    printf("Endpoint table: none\n");
  }

  printf("Init\n");
  const bool initialized = plugin.Init();
  printf("Init returned %s\n", initialized ? "true" : "false");
  // Runs what is due without moving the virtual clock, so a timer with a later deadline does not
  // fire here.
  const size_t ran = host.RunUntilIdle();
  printf("Ran %zu pending items\n", ran);
  // Asked for before shutdown, since no call reaches the plugin afterwards.
  const DevMemoryStats stats = plugin.MemoryStats();
  printf("Memory: %llu allocations, %llu frees, peak %llu bytes\n",
         static_cast<unsigned long long>(stats.Allocations()),
         static_cast<unsigned long long>(stats.Frees()),
         static_cast<unsigned long long>(stats.PeakLiveBytes()));

  printf("Shutdown\n");
  // Called explicitly rather than left to the host's destructor, so that the faults shutdown
  // finds, such as unreleased responses, are in the list read next and count towards the exit
  // status.
  plugin.Shutdown();
  const std::vector<std::string> faults = host.faults();
  for (const std::string& fault : faults) printf("Fault: %s\n", fault.c_str());
  printf("Done: %zu faults\n", faults.size());
  return initialized && faults.empty() ? 0 : 1;
}

// Reads a whole script, or standard input up to its end for "-". An empty file counts as read and
// gives an empty text; only a file that cannot be opened returns false, after a message on stderr.
bool ReadScript(const std::string& name, std::string* text) {
  std::ostringstream contents;
  if (name == "-") {
    contents << std::cin.rdbuf();
  } else {
    std::ifstream file(name, std::ios::binary);
    if (!file) {
      fprintf(stderr, "vek-dev-host: cannot read %s: %s\n", name.c_str(), strerror(errno));
      return false;
    }
    contents << file.rdbuf();
  }
  *text = contents.str();
  return true;
}

int RunSessions(const ProgramOptions& options) {
  std::vector<std::pair<std::string, std::string>> scripts;  // name, text
  for (const std::string& name : options.scripts) {
    std::string text;
    if (!ReadScript(name, &text)) return 2;
    scripts.emplace_back(name == "-" ? "standard input" : name, std::move(text));
  }
  const bool interactive = scripts.empty();
  TranscriptOptions transcript = options.transcript;
  transcript.answerBodies = interactive;
  DevTeamBuilderSession session(
      [](const std::string& line) {
        fputs(line.c_str(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
      },
      transcript);
  if (!session.Start(options.pluginPath)) {
    session.Finish();
    return 1;
  }
  bool passed = true;
  if (interactive) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    if (terminal) {
      session.transcript().WriteText(
          "Team-builder session on simulated services: help lists the commands and routes, "
          "quit (or end of input) ends it.");
    }
    passed = RunInteractiveSession(session, stdin, stdout, terminal ? "> " : nullptr);
  } else {
    for (const auto& [name, text] : scripts) {
      passed = session.RunScript(ParseSessionScript(text), name) && passed;
      if (session.quitRequested()) break;
    }
  }
  const bool clean = session.Finish();
  return passed && clean ? 0 : 1;
}

int Run(int argc, char** argv) {
  ProgramOptions options;
  const int parsed = ParseArguments(argc, argv, &options);
  // ParseArguments answers -1 once help is printed, which is a success for the shell and becomes
  // 0; 2 is passed on as it is.
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  if (options.describe) return Describe(options);
  return RunSessions(options);
}

}  // namespace
}  // namespace vek

int main(int argc, char** argv) {
  return vek::Run(argc, argv);
}
