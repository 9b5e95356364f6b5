/*
 * Keeps a process-wide table of the responses and scripted streams handed to plugins, so that a
 * bare pointer coming back can be traced to its owner. FillHostResponse adds an entry keyed by the
 * record's address and, for a streamed body, a second one keyed by a number that travels as the
 * stream's context. The two live apart: releasing the response leaves its stream readable until
 * the stream's own release. One mutex guards everything; fault sinks run while it is held, call
 * sinks after it is let go. An owner has to register first, or its faults reach no sink.
 */
#include "host/response_ledger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/host_request_copy.h"

namespace vek {

namespace {

struct LedgerEntry {
  const void* owner;
  uint32_t hostId;
  std::string description;
  HostResponse filled;  // what the host wrote, freed on release
};

struct StreamEntry {
  const void* owner;
  uint32_t hostId;
  std::string description;  // "GET /path"
  DevStream script;
  size_t reads = 0;   // reads answered so far, failed ones included
  size_t chunk = 0;   // the chunk the next read answers from
  size_t offset = 0;  // bytes of that chunk already handed out
  bool ended = false;
};

struct Owner {
  LedgerFaultSink faultSink;
  LedgerCallSink callSink;
};

// Lock order: the ledger's mutex comes before any host's own mutex (fault sinks run under it).
struct Ledger {
  // Not recursive, and fault sinks run while it is held, so a sink must not call back into the
  // ledger.
  std::mutex mutex;
  std::unordered_map<HostResponse*, LedgerEntry> entries;
  // Stream contexts are numbers, never addresses, so a stale context cannot reach a newer
  // stream that happens to live where an older one did.
  std::unordered_map<uintptr_t, StreamEntry> streams;
  // Only counts up, so a key is not handed out twice, and starts above zero, so a stream's context
  // is not null.
  uintptr_t nextStream = 0x5100;
  std::unordered_map<const void*, Owner> owners;

  // The caller holds the mutex. Without a registered owner or a sink the fault is dropped
  // silently.
  void ReportToOwner(const void* owner, const std::string& fault) {
    auto it = owners.find(owner);
    if (it != owners.end() && it->second.faultSink) it->second.faultSink(fault);
  }
  void ReportToAll(const std::string& fault) {
    for (auto& [key, owner] : owners) {
      if (owner.faultSink) owner.faultSink(fault);
    }
  }
  // Returns a copy, so that the caller can run the sink once the mutex is free; empty when the
  // owner is gone.
  LedgerCallSink CallSinkOf(const void* owner) {
    auto it = owners.find(owner);
    return it != owners.end() ? it->second.callSink : nullptr;
  }
};

Ledger& TheLedger() {
  static Ledger* ledger = new Ledger();  // never destroyed: plugins may release late at exit
  return *ledger;
}

uintptr_t StreamKey(void* context) {
  return reinterpret_cast<uintptr_t>(context);
}

// One read of a scripted stream, under the ledger's lock. Answers the read's result and
// describes it in *detail.
bool AnswerRead(StreamEntry& entry, char* buffer, uint32_t* length, uint8_t* more,
                std::string* detail) {
  // Counted before the failure check, so failAtRead is a zero-based number over all reads: with 1,
  // the first read answers and the second fails.
  const size_t index = entry.reads++;
  const uint32_t capacity = *length;
  *length = 0;
  *more = 0;
  // A failed read moves neither chunk nor offset, so a further read goes on with the bytes this
  // one would have given.
  if (entry.script.failAtRead == index) {
    *detail = entry.description + ": read error";
    return false;
  }
  const std::vector<DevStreamChunk>& chunks = entry.script.chunks;
  // Past the last chunk, a repeating script steps back and hands that chunk out again from its
  // first byte. An empty script has nothing to step back to and ends.
  if (entry.chunk >= chunks.size() && entry.script.repeatLast && !chunks.empty()) {
    entry.chunk = chunks.size() - 1;
    entry.offset = 0;
  }
  if (entry.chunk >= chunks.size()) {
    entry.ended = true;
    *detail = entry.description + ": 0 bytes, end";
    return true;
  }
  const DevStreamChunk& chunk = chunks[entry.chunk];
  // The offset goes back to 0 once it reaches the chunk's size, so the difference cannot wrap. A
  // 10-byte chunk read with a capacity of 4 gives 4, 4 and 2 bytes; the first two reads say more
  // follows, the third passes on the chunk's own flag.
  const size_t count = std::min<size_t>(chunk.bytes.size() - entry.offset, capacity);
  if (count != 0) memcpy(buffer, chunk.bytes.data() + entry.offset, count);
  entry.offset += count;
  *length = static_cast<uint32_t>(count);
  bool moreFollows = true;  // the rest of a chunk that did not fit
  if (entry.offset == chunk.bytes.size()) {
    moreFollows = chunk.more;
    ++entry.chunk;
    entry.offset = 0;
  }
  *more = moreFollows ? 1 : 0;
  entry.ended = !moreFollows;
  *detail = entry.description + ": " + std::to_string(count) + " bytes, " +
            (moreFollows ? "more" : "end");
  return true;
}

}  // namespace

void RegisterLedgerOwner(const void* owner, LedgerFaultSink faultSink, LedgerCallSink callSink) {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  ledger.owners[owner] = Owner{std::move(faultSink), std::move(callSink)};
}

// Both loops go on from the iterator erase returns, as the erased one is invalid. The plugin's
// records are not touched, so a later release of one finds no entry.
std::vector<std::string> UnregisterLedgerOwner(const void* owner) {
  Ledger& ledger = TheLedger();
  std::vector<std::string> unreleased;
  std::lock_guard lock(ledger.mutex);
  ledger.owners.erase(owner);
  for (auto it = ledger.entries.begin(); it != ledger.entries.end();) {
    if (it->second.owner != owner) {
      ++it;
      continue;
    }
    unreleased.push_back(it->second.description);
    FreeHostMadeResponse(&it->second.filled);
    it = ledger.entries.erase(it);
  }
  for (auto it = ledger.streams.begin(); it != ledger.streams.end();) {
    if (it->second.owner != owner) {
      ++it;
      continue;
    }
    unreleased.push_back("stream of " + it->second.description);
    it = ledger.streams.erase(it);
  }
  return unreleased;
}

void FillHostResponse(HostResponse* out, const DevResponse& response, const void* owner,
                      uint32_t hostId, std::string description) {
  HostResponse made = MakeHostResponse(response);
  made.release = &ReleaseFilledHostResponse;
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  if (response.stream.has_value()) {
    const uintptr_t key = ledger.nextStream++;
    // The script is copied into the entry, so reads do not depend on response living on. The
    // description is copied too, because the response's entry takes the original below.
    ledger.streams.emplace(key, StreamEntry{owner, hostId, description, *response.stream});
    made.streamRead = &ReadScriptedStream;
    made.streamRelease = &ReleaseScriptedStream;
    made.streamSizeHint = response.stream->sizeHint;
    made.streamContext = reinterpret_cast<void*>(key);
  }
  // Keyed by address alone: an entry already there means that the record still had an unreleased
  // response. That response's stream, if it had one, stays in the table.
  auto [it, inserted] = ledger.entries.try_emplace(out);
  if (!inserted) {
    // The plugin handed the same record to a new request without releasing the last response.
    ledger.ReportToOwner(it->second.owner,
                         "response to " + it->second.description +
                             " was not released before its record was used again");
    FreeHostMadeResponse(&it->second.filled);
  }
  it->second = LedgerEntry{owner, hostId, std::move(description), made};
  // Overwrites whatever the record held without reading it. Record and entry now carry the same
  // pointers, but freeing goes through the entry's.
  memcpy(static_cast<void*>(out), &made, sizeof made);
}

void ReleaseFilledHostResponse(HostResponse* response) {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  auto it = ledger.entries.find(response);
  // The record is left untouched here, as nothing shows that the pointer still leads to valid
  // memory.
  if (it == ledger.entries.end()) {
    ledger.ReportToAll("release of a response record the host does not hold (released twice?)");
    return;
  }
  FreeHostMadeResponse(&it->second.filled);
  ledger.entries.erase(it);
  // Clears the pointers just freed and the release function with them, so the record does not keep
  // them.
  memset(static_cast<void*>(response), 0, sizeof *response);
}

bool ReadScriptedStream(void* context, char* buffer, uint32_t* length, uint8_t* more) {
  Ledger& ledger = TheLedger();
  LedgerCallSink callSink;
  uint32_t hostId = 0;
  std::string detail;
  bool result = false;
  {
    std::lock_guard lock(ledger.mutex);
    auto it = ledger.streams.find(StreamKey(context));
    if (it == ledger.streams.end()) {
      ledger.ReportToAll("stream read with a context the host does not hold (released already?)");
      // Both pointers may be null here, as the argument check comes only after the lookup.
      if (length != nullptr) *length = 0;
      if (more != nullptr) *more = 0;
      return false;
    }
    StreamEntry& entry = it->second;
    if (buffer == nullptr || length == nullptr || more == nullptr) {
      ledger.ReportToOwner(entry.owner, "plugin " + std::to_string(entry.hostId) + ": stream of " +
                                            entry.description +
                                            " read without a buffer, length or more flag");
      return false;
    }
    // Reported but still answered: with 0 bytes if the chunks are used up, else from the next or
    // the repeated chunk.
    if (entry.ended) {
      ledger.ReportToOwner(entry.owner, "plugin " + std::to_string(entry.hostId) + ": stream of " +
                                            entry.description + " read after its end");
    }
    result = AnswerRead(entry, buffer, length, more, &detail);
    callSink = ledger.CallSinkOf(entry.owner);
    hostId = entry.hostId;
  }
  // Another thread may have released the stream by now, so only the copies made under the lock are
  // used.
  if (callSink) callSink(hostId, DevCallKind::kStreamRead, std::move(detail));
  return result;
}

void ReleaseScriptedStream(void* context) {
  Ledger& ledger = TheLedger();
  LedgerCallSink callSink;
  uint32_t hostId = 0;
  std::string detail;
  {
    std::lock_guard lock(ledger.mutex);
    auto it = ledger.streams.find(StreamKey(context));
    if (it == ledger.streams.end()) {
      ledger.ReportToAll("stream release with a context the host does not hold (released twice?)");
      return;
    }
    callSink = ledger.CallSinkOf(it->second.owner);
    hostId = it->second.hostId;
    detail = std::move(it->second.description);
    ledger.streams.erase(it);
  }
  if (callSink) callSink(hostId, DevCallKind::kStreamRelease, std::move(detail));
}

std::vector<std::string> UnreleasedHostResponses(const void* owner, uint32_t hostId) {
  Ledger& ledger = TheLedger();
  std::vector<std::string> unreleased;
  std::lock_guard lock(ledger.mutex);
  for (const auto& [record, entry] : ledger.entries) {
    if (entry.owner == owner && entry.hostId == hostId) unreleased.push_back(entry.description);
  }
  return unreleased;
}

std::vector<std::string> UnreleasedHostStreams(const void* owner, uint32_t hostId) {
  Ledger& ledger = TheLedger();
  std::vector<std::string> unreleased;
  std::lock_guard lock(ledger.mutex);
  for (const auto& [key, entry] : ledger.streams) {
    if (entry.owner == owner && entry.hostId == hostId) {
      unreleased.push_back("stream of " + entry.description);
    }
  }
  return unreleased;
}

}  // namespace vek
