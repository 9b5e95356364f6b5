/*
 * Groups logical processors into cores and answers questions about them from masks with one bit
 * per processor. The choice at the end tries the system's records first, then identifiers measured
 * by moving the calling thread from processor to processor, then a single assumed core. A source
 * that yields nothing falls through to the next, so the caller gets a topology in every case. The
 * measuring step changes the affinity of the whole process for a while, so it runs only when the
 * records could not be read.
 */
#include "format_log/cpu_topology.h"

#include <algorithm>
#include <utility>

namespace vek {

using platform::LogicalProcessorRecord;
using platform::ProcessorRelationship;
using platform::ProcessorSet;

LogicalProcessorTopology::LogicalProcessorTopology(std::vector<LogicalProcessorRecord> records,
                                                   ProcessorMask processMask)
    : records_(std::move(records)), processMask_(processMask) {}

uint32_t LogicalProcessorTopology::CoresInAffinityMask() const {
  uint32_t cores = 0;
  for (const LogicalProcessorRecord& record : records_) {
    // One shared bit is enough: with core masks 0b0011 and 0b1100 and a process mask of 0b0100,
    // the count is 1. A process mask of 0, also used when the affinity could not be read, counts
    // no cores.
    if (record.relationship == ProcessorRelationship::kProcessorCore &&
        (record.processorMask & processMask_) != 0) {
      ++cores;
    }
  }
  return cores;
}

uint32_t LogicalProcessorTopology::TotalCores() const {
  return static_cast<uint32_t>(
      std::count_if(records_.begin(), records_.end(), [](const LogicalProcessorRecord& record) {
        return record.relationship == ProcessorRelationship::kProcessorCore;
      }));
}

ProcessorMask LogicalProcessorTopology::CoreMask(uint32_t index) const {
  for (const LogicalProcessorRecord& record : records_) {
    if (record.relationship != ProcessorRelationship::kProcessorCore) continue;
    // The index counts down over core records alone, so records of other relationships between
    // them do not shift the numbering.
    if (index == 0) return record.processorMask;
    --index;
  }
  return 0;
}

ProcessorIdTopology::ProcessorIdTopology(std::vector<ProcessorIdEntry> entries,
                                         uint32_t threadIdBits)
    : entries_(std::move(entries)) {
  // A shift of the word's width or more would be undefined; such a core holds every id.
  const uint32_t shift = std::min<uint32_t>(threadIdBits, 31);
  // Runs parallel to coreMasks_: the id at a position belongs to the mask at the same position, so
  // both must grow together.
  std::vector<uint32_t> coreIds;
  for (const ProcessorIdEntry& entry : entries_) {
    if (entry.processor >= platform::kProcessorMaskBits) continue;
    // With one thread bit, the ids 0, 1, 2 and 3 on processors 0 to 3 give the cores 0, 0, 1 and
    // 1, hence the masks 0b0011 and 0b1100.
    const uint32_t coreId = threadIdBits >= 32 ? 0 : entry.initialId >> shift;
    const ProcessorMask bit = ProcessorMask{1} << entry.processor;
    const auto known = std::find(coreIds.begin(), coreIds.end(), coreId);
    if (known != coreIds.end()) {
      coreMasks_[static_cast<size_t>(known - coreIds.begin())] |= bit;
    } else {
      coreIds.push_back(coreId);
      coreMasks_.push_back(bit);
    }
  }
}

uint32_t ProcessorIdTopology::CoresInAffinityMask() const {
  return static_cast<uint32_t>(coreMasks_.size());
}

uint32_t ProcessorIdTopology::TotalCores() const {
  return static_cast<uint32_t>(coreMasks_.size());
}

ProcessorMask ProcessorIdTopology::CoreMask(uint32_t index) const {
  return index < coreMasks_.size() ? coreMasks_[index] : 0;
}

std::vector<ProcessorIdEntry> MeasureInitialProcessorIds(
    platform::ProcessorIdentification& identification, platform::ProcessorAffinity& affinity) {
  ProcessorSet process, system, thread;
  // Both masks are read before anything is changed, so a failure here leaves nothing to restore.
  if (!affinity.GetProcessAffinity(&process, &system)) return {};
  if (!affinity.GetThreadAffinity(&thread)) return {};

  affinity.SetProcessAffinity(system);
  std::vector<ProcessorIdEntry> entries;
  // Processors beyond the mask word cannot be named by a core mask, so they are not visited.
  for (uint32_t processor = 0; processor < platform::kProcessorMaskBits; ++processor) {
    if (!process.Contains(processor)) continue;
    ProcessorSet only;
    only.Add(processor);
    if (!affinity.SetThreadAffinity(only)) continue;
    // The identifier is that of the processor running this thread, so it is read only after the
    // pin has succeeded.
    entries.push_back({processor, identification.InitialProcessorId()});
  }
  // The thread first: its mask must lie inside the process's when that is narrowed again.
  affinity.SetThreadAffinity(thread);
  affinity.SetProcessAffinity(process);
  return entries;
}

namespace {

ProcessorMask ReadProcessMask(platform::ProcessorAffinity* affinity) {
  ProcessorSet process, system;
  if (affinity == nullptr || !affinity->GetProcessAffinity(&process, &system)) return 0;
  return process.LowMask();
}

}  // namespace

std::unique_ptr<CpuTopology> ChooseCpuTopology(const CpuTopologySources& sources) {
  if (!sources.cpuDirectory.empty()) {
    std::vector<LogicalProcessorRecord> records;
    if (platform::ReadLogicalProcessorRecords(sources.cpuDirectory, &records)) {
      ProcessorMask processMask = ReadProcessMask(sources.affinity);
      return std::make_unique<LogicalProcessorTopology>(std::move(records), processMask);
    }
  }
  if (sources.identification != nullptr && sources.affinity != nullptr &&
      sources.identification->VendorId() == kIntelVendorId) {
    std::vector<ProcessorIdEntry> entries =
        MeasureInitialProcessorIds(*sources.identification, *sources.affinity);
    // No entries means that an affinity could not be read or no processor could be pinned; a
    // topology built from them would report zero cores.
    if (!entries.empty()) {
      return std::make_unique<ProcessorIdTopology>(std::move(entries),
                                                   sources.identification->ThreadIdBits());
    }
  }
  return std::make_unique<FallbackTopology>(ReadProcessMask(sources.affinity));
}

}  // namespace vek
