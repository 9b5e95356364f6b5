// The command channel of the integration test plugins, test side: a command sent as an event
// and the reply it got, and the payloads of what the plugin sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dev_host.h"

namespace vek::test_plugins {

// The payloads of the events of that name, oldest first.
inline std::vector<DevValue> EventPayloadsNamed(const DevHost& host, const std::string& name) {
  std::vector<DevValue> payloads;
  for (const DevEvent& event : host.events()) {
    if (event.name == name) payloads.push_back(event.payload);
  }
  return payloads;
}

// The field of a map value, or nil.
inline const DevValue& FieldOf(const DevValue& value, const char* key) {
  static const DevValue kNone;
  const DevValue* found = value.Find(key);
  return found != nullptr ? *found : kNone;
}

// Sends the command and runs until nothing is due; the first reply sent after it (nil, and a
// test failure, when there is none).
inline DevValue SendCommand(DevHost& host, const char* commandEvent, const char* replyEvent,
                            DevValue command) {
  const size_t before = EventPayloadsNamed(host, replyEvent).size();
  const std::string described = command.ToText();
  host.SendEvent(DevEvent{commandEvent, std::move(command)});
  host.RunUntilIdle();
  const std::vector<DevValue> replies = EventPayloadsNamed(host, replyEvent);
  if (replies.size() <= before) {
    ADD_FAILURE() << "no reply to " << described;
    return DevValue();
  }
  return replies[before];
}

}  // namespace vek::test_plugins
