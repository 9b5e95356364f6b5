/*
 * Carries calls from the host into one loaded plugin and checks what comes back. Handles share a
 * slot: without one, the accessors give neutral values and the calls do nothing or answer with a
 * failure. Init, MemoryStats and CallEndpointFunction pass the host's EnterPlugin gate, run plugin
 * code with no lock held and end with LeavePlugin, which Shutdown relies on when it waits for
 * running calls. Shutdown does its own gating, then reports whatever the plugin left behind as
 * faults.
 */
#include "host/dev_plugin.h"

#include <cstring>

#include "host/dev_host_impl.h"
#include "host/host_request_copy.h"
#include "host/response_ledger.h"

namespace vek {

namespace {

constexpr uint32_t kStreamBufferSize = 4096;
// Bounds on reading an endpoint's streamed body, so a stream that never ends cannot hang the
// host or fill its memory.
constexpr size_t kMaxStreamedBytes = size_t{64} << 20;
// Counts empty reads in a row; a read that brings data starts the count again.
constexpr uint32_t kMaxEmptyStreamReads = 100000;

const DevApiVersion kNoVersion{0, 0, 0};
// shortName() and record() return references, so a handle without a slot needs objects that
// outlive the call.
const std::string kNoName;
const HostPluginRecord kNoRecord{};

bool IsAllZero(const void* bytes, size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

// Reads the body to its end, then releases the stream exactly once.
std::string ReadStreamedBody(const HostResponse& response, std::string* fault) {
  std::string body;
  char buffer[kStreamBufferSize];
  void* context = response.streamContext;
  uint32_t emptyReads = 0;
  for (;;) {
    // The length goes in as the buffer's capacity and comes back as the bytes written, so it must
    // be reset for each read.
    uint32_t length = kStreamBufferSize;
    uint8_t more = 0;
    if (!response.streamRead(context, buffer, &length, &more)) {
      *fault = "stream read failed after " + std::to_string(body.size()) + " bytes";
      break;
    }
    // Checked before the append, which would otherwise read past the end of buffer.
    if (length > kStreamBufferSize) {
      *fault = "stream read reported " + std::to_string(length) + " bytes into a buffer of " +
               std::to_string(kStreamBufferSize);
      break;
    }
    body.append(buffer, length);
    // Tested after the append, because the last read may carry data together with more == 0.
    if (more == 0) break;
    emptyReads = length == 0 ? emptyReads + 1 : 0;
    // The size is tested after appending, so 16384 full reads of 4096 bytes reach exactly 64 MiB
    // and go on; the next one that brings data ends the loop.
    if (body.size() > kMaxStreamedBytes || emptyReads > kMaxEmptyStreamReads) {
      *fault = "streamed body does not end";
      break;
    }
  }
  // Reached from every break, so a failed or endless stream is released too, and the bytes read so
  // far are still returned.
  if (response.streamRelease != nullptr) response.streamRelease(context);
  return body;
}

}  // namespace

uint32_t DevPlugin::hostId() const {
  return slot_ != nullptr ? slot_->hostId : 0;
}

DevPluginState DevPlugin::state() const {
  if (slot_ == nullptr) return DevPluginState::kNotLoaded;
  // Without a host there is no mutex left to lock, and nothing can reach the plugin any more.
  if (slot_->host == nullptr) return DevPluginState::kShutDown;
  std::lock_guard lock(slot_->host->mutex);
  return slot_->state;
}

DevApiVersion DevPlugin::version() const {
  if (slot_ == nullptr) return kNoVersion;
  return DevApiVersion{slot_->record.apiMajor, slot_->record.apiMinor, slot_->record.apiPatch};
}

const std::string& DevPlugin::shortName() const {
  return slot_ != nullptr ? slot_->shortName : kNoName;
}

const HostPluginRecord& DevPlugin::record() const {
  return slot_ != nullptr ? slot_->record : kNoRecord;
}

const EndpointTable* DevPlugin::endpointTable() const {
  return slot_ != nullptr ? slot_->record.endpointTable : nullptr;
}

bool DevPlugin::Init() {
  if (slot_ == nullptr || slot_->host == nullptr) return false;
  DevHost::Impl& host = *slot_->host;
  if (!host.EnterPlugin(*slot_, DevCallKind::kInit, "")) return false;
  bool result = false;
  // A missing callback leaves result false, so the plugin ends in kInitFailed just as if init had
  // refused.
  if (slot_->callbacks.init != nullptr) {
    result = slot_->callbacks.init(slot_->record.context, &slot_->block.api);
  } else {
    host.RecordFault(slot_->hostId, "the plugin has no init callback");
  }
  {
    // The state is settled before LeavePlugin, while this call still counts as running.
    std::lock_guard lock(host.mutex);
    slot_->state = result ? DevPluginState::kRunning : DevPluginState::kInitFailed;
  }
  host.LeavePlugin(*slot_);
  return result;
}

DevMemoryStats DevPlugin::MemoryStats() {
  DevMemoryStats stats;
  if (slot_ == nullptr || slot_->host == nullptr) return stats;
  DevHost::Impl& host = *slot_->host;
  if (!host.EnterPlugin(*slot_, DevCallKind::kMemoryStats, "")) return stats;
  if (slot_->callbacks.memoryStats != nullptr) {
    slot_->callbacks.memoryStats(slot_->record.context, stats.words.data());
  } else {
    host.RecordFault(slot_->hostId, "the plugin has no memory-statistics callback");
  }
  host.LeavePlugin(*slot_);
  return stats;
}

void DevPlugin::Shutdown() {
  if (slot_ == nullptr || slot_->host == nullptr) return;
  DevHost::Impl& host = *slot_->host;
  PluginSlot& slot = *slot_;
  // The wait below needs inflight to reach zero, which cannot happen while this very thread is
  // inside a call: it would wait for itself forever.
  if (DevHost::Impl::InsidePlugin(slot)) {
    host.RecordFault(slot.hostId, "shutdown called from inside a call into the plugin");
    return;
  }
  {
    std::unique_lock lock(host.mutex);
    const DevPluginState state = slot.state;
    if (state != DevPluginState::kLoaded && state != DevPluginState::kRunning &&
        state != DevPluginState::kInitFailed) {
      // RecordFault takes the same mutex, which is not recursive, so it must be released first.
      lock.unlock();
      host.RecordFault(slot.hostId,
                       std::string("shutdown refused: the plugin is ") + DevPluginStateName(state));
      return;
    }
    // From here new calls are refused; wait for those on other threads to return.
    slot.state = DevPluginState::kShuttingDown;
    // The wait gives up the mutex while it sleeps, so calls on other threads can finish and lower
    // the count. The new state is set first, or fresh calls could keep the count above zero.
    host.pluginLeft.wait(lock, [&slot] { return slot.inflight == 0; });
    // Counts the shutdown callback itself as a call into the plugin, under the lock that saw zero.
    ++slot.inflight;
  }
  host.RecordCall(DevCallKind::kShutdown, slot.hostId, "");
  if (slot.callbacks.shutdown != nullptr) {
    slot.callbacks.shutdown(slot.record.context);
  } else {
    host.RecordFault(slot.hostId, "the plugin has no shutdown callback");
  }

  // Collected first and recorded at the end, because RecordFault needs the mutex held in the next
  // block.
  std::vector<std::string> leftovers;
  {
    std::lock_guard lock(host.mutex);
    --slot.inflight;
    slot.state = DevPluginState::kShutDown;
    auto& subscriptions = host.pluginSubscriptions;
    for (auto it = subscriptions.begin(); it != subscriptions.end();) {
      if (it->owner != &slot) {
        ++it;
        continue;
      }
      leftovers.push_back("subscription to " + it->eventName + " left after shutdown");
      it = subscriptions.erase(it);
    }
    if (slot.openWaits != 0) {
      leftovers.push_back(std::to_string(slot.openWaits) + " waits still open at shutdown");
    }
  }
  host.pluginLeft.notify_all();
  host.scheduler->DropOwner(slot.hostId);  // the plugin never cancels its timers
  // Asked only after the callback, since the plugin may still release responses during shutdown,
  // and outside the host's mutex, because the ledger's mutex comes before it in the lock order.
  for (const std::string& request : UnreleasedHostResponses(&host, slot.hostId)) {
    leftovers.push_back("response to " + request + " not released by shutdown");
  }
  for (const std::string& stream : UnreleasedHostStreams(&host, slot.hostId)) {
    leftovers.push_back(stream + " not released by shutdown");
  }
  for (const std::string& leftover : leftovers) host.RecordFault(slot.hostId, leftover);
}

DevResponse DevPlugin::CallEndpointFunction(HostEndpointFunction function, void* endpointContext,
                                            const DevRequest& request) {
  if (slot_ == nullptr || slot_->host == nullptr) return DevResponse::Failed(0, "no plugin");
  DevHost::Impl& host = *slot_->host;
  if (function == nullptr) {
    host.RecordFault(slot_->hostId, "endpoint call without a function");
    return DevResponse::Failed(0, "no endpoint function");
  }
  if (!host.EnterPlugin(*slot_, DevCallKind::kEndpoint, request.Describe())) {
    return DevResponse::Failed(0, "endpoint call refused");
  }
  const HostMadeRequest made(request, endpointContext);
  HostResponse response;
  // Clears padding bytes as well, so that IsAllZero can later tell an untouched record by
  // comparing all its bytes.
  memset(static_cast<void*>(&response), 0, sizeof response);
  function(&response, made.record());

  std::string fault;
  // The contents, and the streamed body after them, must be copied before release, which may free
  // the memory they point to.
  DevResponse copy = CopyFromHostResponse(response, &fault);
  if (response.streamRead != nullptr) {
    std::string streamFault;
    copy.streamedBody = ReadStreamedBody(response, &streamFault);
    // The first fault found is the one reported; later ones do not replace it.
    if (fault.empty()) fault = streamFault;
  }
  if (response.release != nullptr) {
    // Release is plugin code too, so it runs before LeavePlugin; otherwise a shutdown on another
    // thread could overtake it.
    response.release(&response);
  } else if (!IsAllZero(&response, sizeof response)) {
    if (fault.empty()) fault = "the response has contents but no release function";
  }
  host.LeavePlugin(*slot_);
  if (!fault.empty()) {
    host.RecordFault(slot_->hostId, "endpoint response to " + request.Describe() + ": " + fault);
  }
  return copy;
}

}  // namespace vek
