// The fixture of the integration tests that drive the events test plugin through the
// development host: it loads and initialises the plugin, sends commands and reads what the
// plugin sent back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/dev_host.h"
#include "tests/integration/command_event_queries.h"
#include "tests/integration/events_test_module.h"

namespace vek::events_test_module {

class EventsModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadLibrary(VEK_EVENTS_TEST_MODULE_PATH, kEntryName);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    ASSERT_TRUE(plugin.Init());
    host.RunUntilIdle();
    host.ClearRecords();
  }

  void TearDown() override {
    plugin.Shutdown();
    EXPECT_TRUE(host.faults().empty()) << ::testing::PrintToString(host.faults());
  }

  // Sends the command and runs until nothing is due; the module's reply.
  DevValue Command(const std::string& op, DevValue::Map fields = {}) {
    fields.emplace_back("op", DevValue::String(op));
    return test_plugins::SendCommand(host, kCommandEvent, kReplyEvent,
                                     DevValue::MakeMap(std::move(fields)));
  }

  // The payloads of the events of that name, oldest first.
  std::vector<DevValue> EventsNamed(const std::string& name) const {
    return test_plugins::EventPayloadsNamed(host, name);
  }

  // "kind detail" of every call the plugin made into the host, commands' own events left out.
  std::vector<std::string> PluginCalls() const {
    std::vector<std::string> calls;
    for (const DevCall& call : host.calls()) {
      if (!IsPluginToHostCall(call.kind)) continue;
      if (call.kind == DevCallKind::kSendEvent &&
          (call.detail == kReplyEvent || call.detail == kTimerFiredEvent ||
           call.detail == kObservedEvent)) {
        continue;
      }
      std::string line = DevCallKindName(call.kind);
      if (!call.detail.empty()) line += " " + call.detail;
      for (uint32_t i = 0; i < call.repeat; ++i) calls.push_back(line);
    }
    return calls;
  }

  static const DevValue& Field(const DevValue& value, const char* key) {
    return test_plugins::FieldOf(value, key);
  }

  DevHost host;
  DevPlugin plugin;
};

}  // namespace vek::events_test_module
