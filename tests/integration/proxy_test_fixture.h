// The fixture of the integration tests that drive the service-proxy test plugin through the
// development host and its simulated login plugin: it loads and initialises the plugin, sends
// commands and reads what the plugin sent back and logged.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/dev_host.h"
#include "host/simulated_login.h"
#include "tests/integration/command_event_queries.h"
#include "tests/integration/proxy_test_module.h"

namespace vek::proxy_test_module {

class ProxyModuleTest : public ::testing::Test {
 protected:
  explicit ProxyModuleTest(DevHostOptions options = {})
      : host(std::move(options)), login(host.AddSimulatedPlugin<DevSimulatedLogin>()) {}

  void SetUp() override {
    plugin = host.LoadLibrary(VEK_PROXY_TEST_MODULE_PATH, kEntryName);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    ASSERT_TRUE(plugin.Init());
    host.RunUntilIdle();
    host.ClearRecords();
  }

  void TearDown() override {
    plugin.Shutdown();
    EXPECT_TRUE(host.faults().empty()) << ::testing::PrintToString(host.faults());
  }

  static DevValue CommandPayload(const std::string& op, DevValue::Map fields) {
    fields.emplace_back("op", DevValue::String(op));
    return DevValue::MakeMap(std::move(fields));
  }

  // Sends the command and runs until nothing is due; the module's reply.
  DevValue Command(const std::string& op, DevValue::Map fields = {}) {
    fields.emplace_back("op", DevValue::String(op));
    return test_plugins::SendCommand(host, kCommandEvent, kReplyEvent,
                                     DevValue::MakeMap(std::move(fields)));
  }

  // A request's fields: service "svc", the method, and the rest as given.
  static DevValue::Map RequestFields(const std::string& method, DevValue::Map more = {}) {
    DevValue::Map fields{{"service", DevValue::String("svc")},
                         {"method", DevValue::String(method)}};
    for (auto& field : more) fields.push_back(std::move(field));
    return fields;
  }

  // A service method that answers every call with payload at once.
  void Answering(const std::string& method, const std::string& payload) {
    login.SetService("svc", method, [payload](const DevServiceCall&) {
      return std::optional<DevServiceReply>(DevServiceReply{"200", payload, "", std::nullopt});
    });
  }
  // A service method that never answers.
  void Silent(const std::string& method) {
    login.SetService("svc", method,
                     [](const DevServiceCall&) { return std::optional<DevServiceReply>(); });
  }

  std::vector<DevValue> EventsNamed(const std::string& name) const {
    return test_plugins::EventPayloadsNamed(host, name);
  }

  // The plugin's log lines that mention the service proxy, as "level message".
  std::vector<std::string> ProxyLogs() const {
    std::vector<std::string> lines;
    for (const DevLogLine& line : host.logs()) {
      if (line.message.find("service proxy") == std::string::npos) continue;
      lines.push_back(std::to_string(line.level) + " " + line.message);
    }
    return lines;
  }

  // The calls of one kind the plugin made into the host, by their detail.
  std::vector<std::string> PluginCalls(DevCallKind kind) const {
    std::vector<std::string> details;
    for (const DevCall& call : host.calls()) {
      if (call.kind != kind) continue;
      for (uint32_t i = 0; i < call.repeat; ++i) details.push_back(call.detail);
    }
    return details;
  }

  static const DevValue& Field(const DevValue& value, const char* key) {
    return test_plugins::FieldOf(value, key);
  }
  static std::string Text(const DevValue& value, const char* key) {
    const DevValue& field = Field(value, key);
    return field.kind() == DevValue::Kind::kString ? field.AsString() : std::string();
  }

  DevHost host;
  DevSimulatedLogin& login;
  DevPlugin plugin;
};

}  // namespace vek::proxy_test_module
