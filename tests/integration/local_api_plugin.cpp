// The local API test plugin: a module with one route of every handler shape, linked like the
// real plugin (the whole static library, its one export kept by a version script, the C++
// runtime linked in statically).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "binding/type_declaration.h"
#include "format_log/format.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_declaration.h"
#include "plugin_runtime/local_api/route_result.h"
#include "plugin_runtime/module_timers.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "plugin_runtime/plugin_registration.h"
#include "tests/integration/allocation_failure_export.h"
#include "tests/integration/local_api_plugin.h"

namespace vek {
namespace local_api_plugin {

// The numbers are part of the interface: a body may give a shade by value, and the endpoint test
// sends 2 for Dark.
enum class Shade : int32_t { Light = 1, Dark = 2 };

struct Item {
  int64_t id = 0;
  std::string name;
  Shade shade = Shade::Light;
};

struct Counts {
  int64_t calls = 0;
  int64_t ticks = 0;
  int64_t timers = 0;
};

}  // namespace local_api_plugin

// A specialization must stand in a namespace enclosing the template, so local_api_plugin is closed
// and reopened around these. Each type needs its own id, declared before the code below uses it.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<local_api_plugin::Shade> = 0x10CA1001;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<local_api_plugin::Item> = 0x10CA1002;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<local_api_plugin::Counts> = 0x10CA1003;

namespace local_api_plugin {
namespace {

class StreamedText : public ResponseStream {
 public:
  // On entry length is the room in the buffer, on return the bytes written. With 10 bytes left and
  // room for 64, it writes 10, sets length to 10 and more to false. Since sent_ never passes
  // kStreamedBytes, the unsigned subtraction cannot wrap, and a read after the end yields 0 bytes.
  bool Read(char* buffer, uint32_t& length, bool& more) override {
    const uint32_t count = std::min(length, kStreamedBytes - sent_);
    memset(buffer, 'v', count);
    sent_ += count;
    length = count;
    more = sent_ < kStreamedBytes;
    return true;
  }
  // The full size, not what is left to read.
  uint32_t Size() override { return kStreamedBytes; }

 private:
  uint32_t sent_ = 0;
};

std::string Route(const char* path) {
  return std::string(kPrefix) + path;
}

class LocalApiModule : public AppModule {
 public:
  // The value types are declared first, then the routes that carry them. Names given to
  // AddPathArgument match the placeholder in the path, and arguments are added in the order of the
  // handler's parameters.
  void RegisterApi() override {
    ApiRegistry& registry = *GetBindingRegistry();
    DeclareEnumeration<Shade>(registry, "LocalApiTestShade")
        .Value("Light", Shade::Light)
        .Value("Dark", Shade::Dark);
    DeclareStructure<Item>(registry, "LocalApiTestItem")
        .Field("id", &Item::id)
        .Field("name", &Item::name)
        .Field("shade", &Item::shade);
    DeclareStructure<Counts>(registry, "LocalApiTestCounts")
        .Field("calls", &Counts::calls)
        .Field("ticks", &Counts::ticks)
        .Field("timers", &Counts::timers);

    const RouteContext context{&registry, &tags};
    // Route returns a temporary string. It lives until the end of the whole statement, so the
    // pointer from c_str() stays valid through the chained calls, but it must not be kept beyond
    // them.
    AddRoute<HttpMethod::Get>(context, Route("/items/{id}").c_str(),
                              Member(&LocalApiModule::GetItem))
        .AddPathArgument("id");
    AddRoute<HttpMethod::Get>(context, Route("/items").c_str(), Member(&LocalApiModule::ListItems));
    AddRoute<HttpMethod::Post>(context, Route("/items").c_str(), Member(&LocalApiModule::StoreItem))
        .AddBodyArgument("item");
    AddRoute<HttpMethod::Patch>(context, Route("/items/{id}").c_str(),
                                Member(&LocalApiModule::RenameItem))
        .AddPathArgument("id")
        .AddBodyArgument("data");
    AddRoute<HttpMethod::Delete>(context, Route("/items").c_str(), Member(&LocalApiModule::Clear));
    AddRoute<HttpMethod::Get>(context, Route("/active").c_str(), Member(&LocalApiModule::Active));
    // AddMemberRoute is given no HTTP method here. The endpoint test reaches the routes added this
    // way with POST.
    AddMemberRoute(context, Route("/members/{id}/kick").c_str(), this, &LocalApiModule::Kick)
        .AddPathArgument("id");
    AddMemberRoute(context, Route("/token").c_str(), this, &LocalApiModule::UseToken)
        .AddBodyArgument("token");
    AddRoute<HttpMethod::Get>(context, Route("/counts").c_str(),
                              Member(&LocalApiModule::GetCounts));
    AddMemberRoute(context, Route("/count/{id}").c_str(), this, &LocalApiModule::Count)
        .AddPathArgument("id");
    AddRoute<HttpMethod::Get>(context, Route("/stream").c_str(), Member(&LocalApiModule::Stream));
    AddMemberRoute(context, Route("/yield/{id}").c_str(), this, &LocalApiModule::YieldThenCount)
        .AddPathArgument("id");
  }

  bool OnInitialize() override {
    // The framework's trampoline holds the entry lock while the handler runs, and so does the
    // timer callback.
    RegisterHostEventHandler(
        kTickEvent, [this](const PluginResourceEvent&) { Tick(); }, 0);
    return true;
  }

 private:
  template <typename R, typename... Args>
  MemberRouteHandler<LocalApiModule, R, Args...> Member(R (LocalApiModule::*member)(Args...)) {
    return MakeMemberRouteHandler(this, member);
  }

  // Marks this thread inside the module for the span of one entry.
  class Inside {
   public:
    explicit Inside(LocalApiModule& module) : module_(module) {
      // fetch_add returns the previous value: 0 means nobody was inside, anything else means an
      // overlap, which is logged but not prevented. Nested use on one thread would be reported
      // too, so a handler must not call another while its own Inside is alive.
      if (module_.inside_.fetch_add(1) != 0) {
        PluginLog(kLogLevelError, kLogGroupGen, 0, "%s", kOverlapLine);
      }
    }
    // The destructor lowers the count on every way out, early returns included. It does so after
    // an overlap as well, which keeps the count balanced.
    ~Inside() { module_.inside_.fetch_sub(1); }

   private:
    LocalApiModule& module_;
  };

  RouteResult<Item> GetItem(int64_t id) {
    Inside inside(*this);
    ++counts_.calls;
    // Id 404 is refused before the lookup, even if such an item was stored. The call has already
    // been counted, so failures raised by a handler count too.
    if (id == 404) return ApiResponse::NotFound(Format("No item %1", id));
    const auto stored = items_.find(id);
    if (stored != items_.end()) return stored->second;
    // An unknown id gets a made-up item that is not stored, so it never appears in ListItems.
    return Item{id, "item " + std::to_string(id), Shade::Dark};
  }

  RouteResult<std::vector<Item>> ListItems() {
    Inside inside(*this);
    ++counts_.calls;
    std::vector<Item> items;
    // The map is ordered by key, so the list comes out by ascending id.
    for (const auto& [id, item] : items_) items.push_back(item);
    return items;
  }

  RouteResult<Item> StoreItem(Item item) {
    Inside inside(*this);
    ++counts_.calls;
    // An item with the same id is replaced.
    items_[item.id] = item;
    return item;
  }

  HandlerResult RenameItem(int32_t id, Item data) {
    Inside inside(*this);
    ++counts_.calls;
    const auto stored = items_.find(id);
    if (stored == items_.end()) return ApiResponse::NotFound("");
    // Only the name is taken over. The id and shade in the body are ignored, and the stored ones
    // stay.
    stored->second.name = data.name;
    return EmptyHandlerResult;
  }

  void Clear() {
    Inside inside(*this);
    ++counts_.calls;
    items_.clear();
  }

  bool Active() {
    Inside inside(*this);
    ++counts_.calls;
    return true;
  }

  HandlerResult Kick(uint64_t id) {
    Inside inside(*this);
    ++counts_.calls;
    kicked_.push_back(id);
    return EmptyHandlerResult;
  }

  HandlerResult UseToken(std::string token) {
    Inside inside(*this);
    ++counts_.calls;
    if (token != "secret") {
      // The content type and header are set on top of the error's status and text, so the host
      // receives all four.
      ApiResponse response = MakeErrorResponse(403, "Bad token");
      response.meta.contentType = "text/plain";
      response.meta.headers["WWW-Authenticate"] = "Token";
      return response;
    }
    return EmptyHandlerResult;
  }

  RouteResult<Counts> GetCounts() {
    Inside inside(*this);
    // Left uncounted on purpose of the totals: reading them does not change them. The copy is made
    // while inside is still alive.
    return counts_;
  }

  HandlerResult Count(int32_t id) {
    Inside inside(*this);
    ++counts_.calls;
    ++perKey_[id];
    return EmptyHandlerResult;
  }

  HandlerResult Stream() {
    Inside inside(*this);
    ++counts_.calls;
    ApiResponse response;
    response.meta.contentType = "text/csv";
    // The response owns the stream and carries it out of the handler, so StreamedText must not
    // refer to anything local to this call.
    response.body = std::make_unique<StreamedText>();
    return response;
  }

  void Tick() {
    Inside inside(*this);
    ++counts_.ticks;
    // Each tick starts one timer, so both counters agree once all timers have fired. The callback
    // makes its own Inside and must therefore run after Tick has returned; run within it, it would
    // log an overlap.
    StartTimer(
        kTickTimer,
        [this] {
          Inside timer(*this);
          ++counts_.timers;
        },
        SteadyClockNanoseconds());
  }

  // Gives the host a turn in the middle of the call: other calls may run meanwhile, so this
  // one is not inside the module while it waits.
  HandlerResult YieldThenCount(int32_t id) {
    {
      // The inner block ends this Inside before Yield. Without it, any call that ran during the
      // wait would be logged as an overlap.
      Inside inside(*this);
      ++perKey_[id];
    }
    Yield();
    Inside inside(*this);
    // Counted after the wait, so calls includes only those that resumed.
    ++counts_.calls;
    return EmptyHandlerResult;
  }

  // Atomic because it has to be right even when two threads do overlap. The fields below are plain
  // and rely on one thread being inside at a time.
  std::atomic<int> inside_{0};
  Counts counts_;
  std::map<int64_t, Item> items_;
  std::map<int32_t, int64_t> perKey_;
  std::vector<uint64_t> kicked_;
};

}  // namespace
}  // namespace local_api_plugin
}  // namespace vek

extern "C" __attribute__((visibility("default"))) void load_vek_local_api_test(
    vek::HostPluginRecord* record) {
  vek::CreateAndRegisterPlugin<vek::local_api_plugin::LocalApiModule>(
      record, vek::local_api_plugin::kShortName);
}
