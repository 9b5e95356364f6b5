// vek-dev-host: loads a plugin library into the development host, prints its identity and its
// endpoint table, runs init, lets pending work run and shuts the plugin down, printing every
// call across the boundary as it happens.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/dev_host.h"
#include "host/endpoint_table_view.h"

namespace vek {
namespace {

constexpr char kUsage[] =
    "usage: vek-dev-host [--api-version MAJOR.MINOR.PATCH] [--entry NAME] [plugin.so]\n"
    "  without plugin.so it loads the team-builder plugin of its build: " VEK_DEFAULT_PLUGIN_PATH
    "\n";

bool ParseVersion(const char* text, DevApiVersion* version) {
  unsigned major = 0, minor = 0, patch = 0;
  char rest = 0;
  if (sscanf(text, "%u.%u.%u%c", &major, &minor, &patch, &rest) != 3) return false;
  *version = DevApiVersion{major, minor, patch};
  return true;
}

void PrintCall(const DevCall& call) {
  const char* name = DevCallKindName(call.kind);
  const char* space = call.detail.empty() ? "" : " ";
  const std::string repeat = call.repeat > 1 ? " (x" + std::to_string(call.repeat) + ")" : "";
  if (IsPluginToHostCall(call.kind)) {
    printf("  plugin %u -> host: %s%s%s%s\n", call.hostId, name, space, call.detail.c_str(),
           repeat.c_str());
  } else {
    printf("  host -> plugin %u: %s%s%s\n", call.hostId, name, space, call.detail.c_str());
  }
  fflush(stdout);
}

int Run(int argc, char** argv) {
  DevHostOptions options;
  const char* path = nullptr;
  std::string entryName = kDevPluginEntryName;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--api-version") == 0 && i + 1 < argc) {
      if (!ParseVersion(argv[++i], &options.apiVersion)) {
        fprintf(stderr, "vek-dev-host: not a version: %s\n%s", argv[i], kUsage);
        return 2;
      }
    } else if (strcmp(argv[i], "--entry") == 0 && i + 1 < argc) {
      entryName = argv[++i];
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      fputs(kUsage, stderr);
      return 2;
    }
  }
  if (path == nullptr) path = VEK_DEFAULT_PLUGIN_PATH;
  options.onCall = PrintCall;

  DevHost host(options);
  printf("Loading %s (host plugin API %s)\n", path, options.apiVersion.ToString().c_str());
  DevPlugin plugin = host.LoadLibrary(path, entryName);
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
  const size_t ran = host.RunUntilIdle();
  printf("Ran %zu pending items\n", ran);
  const DevMemoryStats stats = plugin.MemoryStats();
  printf("Memory: %llu allocations, %llu frees, peak %llu bytes\n",
         static_cast<unsigned long long>(stats.Allocations()),
         static_cast<unsigned long long>(stats.Frees()),
         static_cast<unsigned long long>(stats.PeakLiveBytes()));

  printf("Shutdown\n");
  plugin.Shutdown();
  const std::vector<std::string> faults = host.faults();
  for (const std::string& fault : faults) printf("Fault: %s\n", fault.c_str());
  printf("Done: %zu faults\n", faults.size());
  return initialized && faults.empty() ? 0 : 1;
}

}  // namespace
}  // namespace vek

int main(int argc, char** argv) {
  return vek::Run(argc, argv);
}
