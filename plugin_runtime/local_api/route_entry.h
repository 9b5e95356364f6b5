// One declared route of the local API: its function record, the binding that runs its
// handler, its path template and method, and where each argument's value may come from.
// Entries are made and owned by the module's ApiRegistry and live until it is deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_runtime/local_api/http_method.h"

namespace vek {

struct BindingFunctionInfo;
struct CompiledRoute;
class RouteBindingBase;

// Where the dispatcher may take an argument's value from. Declarations set only Path and
// Body; every argument they do not place is Any. No declaration produces 3.
enum class ArgumentLocation : uint32_t {
  Any = 0,
  Query = 1,
  Path = 2,
  Header = 4,
  Body = 5,
};

struct RouteEntry {
  RouteEntry();
  ~RouteEntry();
  RouteEntry(const RouteEntry&) = delete;
  RouteEntry& operator=(const RouteEntry&) = delete;

  BindingFunctionInfo* function = nullptr;  // also the key of the route table
  std::unique_ptr<RouteBindingBase> binding;
  std::string path;  // the template, one trailing "/" removed
  HttpMethod method = HttpMethod::Any;
  std::string customMethod;  // the name of a Custom method; no declaration sets it
  uint8_t routeFlag = 0;     // handed to the host unchanged; no declaration sets it
  std::vector<std::vector<std::string>> routeStringLists;  // likewise
  std::vector<ArgumentLocation> argumentLocations;         // one per argument
  // The route the dispatcher built on the first call, published once and freed with the entry;
  // calls may come from several host threads at once.
  std::atomic<CompiledRoute*> compiledRoute{nullptr};
};

}  // namespace vek
