/*
 * Fills a host function table with entries that each append one line of text to calls, so a test
 * can compare the exact sequence of host calls. Entries that return a value give back the preset
 * result, whatever their arguments. The entries capture nothing and find their object through the
 * table pointer passed as self. The wording of the lines is matched literally by the tests, so
 * changing it breaks them.
 */
#include "tests/plugin_runtime/fake_host_table.h"

namespace vek::testing_support {

// The empty braces clear the base table first, so an entry not assigned here would be null and not
// indeterminate.
FakeHostTable::FakeHostTable() : HostFunctionTable{} {
  request = [](HostFunctionTable* self, HostResponse*, const HostRequest* request) {
    Of(self).calls.push_back(std::string("request ") + request->path);
    return Of(self).result;
  };
  secondEntry = [](HostFunctionTable* self, uint32_t first, uint32_t second) {
    Of(self).calls.push_back("second " + std::to_string(first) + " " + std::to_string(second));
    return Of(self).result;
  };
  sendEvent = [](HostFunctionTable* self, const HostEventRecord* event) {
    Of(self).calls.push_back(std::string("sendEvent ") + event->name);
    return Of(self).result;
  };
  subscribe = [](HostFunctionTable* self, const char* name, uint32_t hostId,
                 HostEventCallback callback, void* context, uint32_t flags) {
    FakeHostTable& fake = Of(self);
    fake.calls.push_back("subscribe " + std::string(name) + " " + std::to_string(hostId) + " " +
                         std::to_string(flags));
    // Keeps the callback and context too, which the text line leaves out, so tests can check them.
    fake.subscriptions.push_back({name, hostId, callback, context, flags});
    return fake.result;
  };
  unsubscribe = [](HostFunctionTable* self, const char* name, uint32_t hostId) {
    Of(self).calls.push_back("unsubscribe " + std::string(name) + " " + std::to_string(hostId));
    return Of(self).result;
  };
  startTimer = [](HostFunctionTable* self, const char* name, HostTimerCallback, void*,
                  double seconds, uint32_t flags) {
    // std::to_string writes a double with six decimals, so 1.5 seconds is recorded as "1.500000".
    Of(self).calls.push_back("startTimer " + std::string(name) + " " + std::to_string(seconds) +
                             " " + std::to_string(flags));
    return Of(self).result;
  };
  yield = [](HostFunctionTable* self) { Of(self).calls.push_back("yield"); };
  beginWait = [](HostFunctionTable* self, const char* description, uint32_t value) {
    Of(self).calls.push_back("beginWait " + std::string(description) + " " + std::to_string(value));
  };
  endWait = [](HostFunctionTable* self) { Of(self).calls.push_back("endWait"); };
  log = [](HostFunctionTable* self, uint32_t level, const char* message) {
    Of(self).calls.push_back("log " + std::to_string(level) + " " + message);
  };
}

// The downcast is unchecked: it holds because self is the base part of a FakeHostTable. Passing a
// plain HostFunctionTable would be undefined behaviour.
FakeHostTable& FakeHostTable::Of(HostFunctionTable* table) {
  return *static_cast<FakeHostTable*>(table);
}

}  // namespace vek::testing_support
