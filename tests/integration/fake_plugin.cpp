/*
 * Plays the plugin's side of the host interface without the framework, so that tests can script
 * it. Entry finds the current fake through a global and writes its address into the record as the
 * context; init, shutdown and memory calls then reach the fake through that context. Init stores
 * the host API, which has to happen before any host function is called, since those go through its
 * table. Events and timers come back through static callbacks that carry their own context. A
 * mutex guards the received events and the timer list.
 */
#include "tests/integration/fake_plugin.h"

#include <cstring>

#include "host/host_value_copy.h"

namespace vek {

namespace {

FakePlugin* gCurrent = nullptr;

}  // namespace

FakePlugin::FakePlugin() : callbacks{&Init, &Shutdown, &MemoryStats} {
  gCurrent = this;
}

// A newer fake may have taken over as current, so the global is cleared only if it still points
// here.
FakePlugin::~FakePlugin() {
  if (gCurrent == this) gCurrent = nullptr;
}

// The host's version is read first, because the fake's own version is written over the same three
// words. The record is left with pointers into the fake, which must therefore outlive the host's
// use of them.
void FakePlugin::Entry(HostPluginRecord* record) {
  FakePlugin& fake = *gCurrent;
  fake.hostVersionSeen[0] = record->apiMajor;
  fake.hostVersionSeen[1] = record->apiMinor;
  fake.hostVersionSeen[2] = record->apiPatch;
  record->apiMajor = fake.versionWords[0];
  record->apiMinor = fake.versionWords[1];
  record->apiPatch = fake.versionWords[2];
  record->callbacks = &fake.callbacks;
  record->context = &fake;
  record->shortName = fake.shortName.c_str();
  record->endpointTable = &fake.endpointTable;
}

void FakePlugin::EmptyEntry(HostPluginRecord*) {}

bool FakePlugin::Init(void* context, HostApi* api) {
  auto& fake = *static_cast<FakePlugin*>(context);
  ++fake.initCalls;
  fake.api = api;
  return fake.onInit ? fake.onInit(fake) : true;
}

void FakePlugin::Shutdown(void* context) {
  auto& fake = *static_cast<FakePlugin*>(context);
  ++fake.shutdownCalls;
  if (fake.onShutdown) fake.onShutdown(fake);
}

void FakePlugin::MemoryStats(void* context, uint32_t out[14]) {
  memcpy(out, static_cast<FakePlugin*>(context)->memoryWords, 14 * sizeof(uint32_t));
}

HostEventCallback FakePlugin::EventCallback() {
  return &OnEvent;
}

// The payload is converted to a DevValue of the fake's own, so that it can be kept after the
// callback returns. The script runs once the mutex is released and may thus call received() or
// StartTimer, which lock it too.
void FakePlugin::OnEvent(const HostEventRecord* event) {
  auto& fake = *static_cast<FakePlugin*>(event->context);
  std::string fault;
  FakeReceivedEvent copy{event->name, CopyFromHostValue(event->payload, &fault), event->flags,
                         event->context};
  {
    std::lock_guard lock(fake.mutex_);
    fake.received_.push_back(copy);
  }
  if (fake.onEvent) fake.onEvent(fake, copy);
}

void FakePlugin::OnTimer(void* context) {
  auto* timer = static_cast<TimerTask*>(context);
  timer->task();
}

// Builds the argument records, makes the call and frees the argument values straight after it. The
// returned value is copied out of the start of the response, so it stays usable after the caller
// has released the response.
DevValue FakePlugin::Request(uint32_t method, const char* path,
                             const std::vector<DevValue>& arguments, HostResponse* response) {
  std::vector<HostArgument> records;
  for (const DevValue& argument : arguments) {
    HostArgument record;
    record.name = nullptr;
    record.value = MakeHostValue(argument);
    records.push_back(record);
  }
  HostRequest request;
  memset(&request, 0, sizeof request);
  request.method = method;
  request.path = path;
  // With no arguments the pointer is null and the count 0.
  request.arguments = records.empty() ? nullptr : records.data();
  request.argumentCount = static_cast<uint32_t>(records.size());
  request.callerId = hostId();
  memset(static_cast<void*>(response), 0, sizeof *response);
  table()->request(table(), response, &request);
  for (HostArgument& record : records) FreeHostMadeValue(&record.value);
  HostValue result;
  memcpy(&result, response, sizeof result);
  std::string fault;
  return CopyFromHostValue(result, &fault);
}

DevValue FakePlugin::Request(uint32_t method, const char* path) {
  HostResponse response;
  // The result is a copy by now, so releasing the response, where it has a release function, does
  // not touch it.
  DevValue result = Request(method, path, {}, &response);
  if (response.release != nullptr) response.release(&response);
  return result;
}

uint32_t FakePlugin::SendEvent(const char* name, const DevValue& payload) {
  HostEventRecord event;
  memset(&event, 0, sizeof event);
  event.name = name;
  event.payload = MakeHostValue(payload);
  const uint32_t result = table()->sendEvent(table(), &event);
  FreeHostMadeValue(&event.payload);  // the sender's to free, at once
  return result;
}

uint32_t FakePlugin::Subscribe(const char* name, uint32_t flags) {
  return table()->subscribe(table(), name, hostId(), &OnEvent, this, flags);
}

uint32_t FakePlugin::Unsubscribe(const char* name) {
  return table()->unsubscribe(table(), name, hostId());
}

uint32_t FakePlugin::StartTimer(const char* name, double seconds, std::function<void()> task) {
  TimerTask* timer;
  {
    std::lock_guard lock(mutex_);
    // Each task has its own heap allocation, so the address handed to the host as context stays
    // the same as the list grows. The lock ends before the host is called.
    timers_.push_back(std::make_unique<TimerTask>(TimerTask{this, std::move(task)}));
    timer = timers_.back().get();
  }
  return table()->startTimer(table(), name, &OnTimer, timer, seconds, 0);
}

// Returns a copy made under the lock, so a test can walk it while further events arrive.
std::vector<FakeReceivedEvent> FakePlugin::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace vek
