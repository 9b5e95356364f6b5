// The command channel of the integration test plugins, module side: a test sends a command
// event whose payload is a structure, the module reads it as a binding value, and answers (and
// reports what happens later) with events of its own.
#pragma once

#include <cstring>

#include "binding/binding_property.h"
#include "format_log/allocator_hooks.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/host_value_conversion.h"

namespace vek::test_plugins {

// The event's payload as a binding value; false when it does not convert.
inline bool ReadCommandPayload(const HostEventRecord* event, BindingProperty& command) {
  HostValueResult conversion;
  memset(static_cast<void*>(&conversion), 0, sizeof conversion);
  const HostValue payload = event->payload;
  const bool read = HostValueToProperty(&conversion, command, &payload, "<command>");
  if (conversion.ownsError != 0) HookedFree(conversion.error);
  return read;
}

// Sends payload from the module as the host event name.
inline void SendPropertyEvent(AppModule& module, const char* name, const BindingProperty& payload) {
  HostValueResult conversion;
  memset(static_cast<void*>(&conversion), 0, sizeof conversion);
  HostEventRecord record;
  memset(&record, 0, sizeof record);
  record.name = name;
  PropertyToHostValue(&conversion, &record.payload, payload, module.bindingRegistry);
  if (conversion.ownsError != 0) HookedFree(conversion.error);
  module.SendHostEvent(&record);
  FreeHostValue(&record.payload);
}

}  // namespace vek::test_plugins
