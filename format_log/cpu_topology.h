// The processor topology of the machine as far as the process can see it: how many cores its
// affinity mask touches, how many cores there are, and each core's processor mask. Three ways
// to find it, chosen once at load: the operating system's description of its logical
// processors, the processor identification instruction on GenuineIntel processors, and a
// fallback of one core. None of them fails; a source that cannot be read is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu_topology_source.h"

namespace vek {

using platform::ProcessorMask;

class CpuTopology {
 public:
  virtual ~CpuTopology() = default;
  // True only for the fallback, which measured nothing.
  virtual bool IsFallback() const = 0;
  // The cores that have at least one logical processor in the process's affinity mask.
  virtual uint32_t CoresInAffinityMask() const = 0;
  virtual uint32_t TotalCores() const = 0;
  // The logical processors of core index (0 up to TotalCores); 0 beyond the last core.
  virtual ProcessorMask CoreMask(uint32_t index) const = 0;
};

// Cores are the records of the processor-core relationship; other records are kept but
// counted nowhere.
class LogicalProcessorTopology final : public CpuTopology {
 public:
  LogicalProcessorTopology(std::vector<platform::LogicalProcessorRecord> records,
                           ProcessorMask processMask);
  bool IsFallback() const override { return false; }
  uint32_t CoresInAffinityMask() const override;
  uint32_t TotalCores() const override;
  ProcessorMask CoreMask(uint32_t index) const override;

 private:
  std::vector<platform::LogicalProcessorRecord> records_;
  ProcessorMask processMask_;
};

// The initial identifier of one logical processor, read while the thread was pinned to it.
struct ProcessorIdEntry {
  uint32_t processor = 0;
  uint32_t initialId = 0;
};

// Processors whose initial identifiers differ only in the thread bits share a core. Only the
// processors of the process's affinity mask are measured, so every core this topology knows
// lies in the affinity mask.
class ProcessorIdTopology final : public CpuTopology {
 public:
  ProcessorIdTopology(std::vector<ProcessorIdEntry> entries, uint32_t threadIdBits);
  bool IsFallback() const override { return false; }
  uint32_t CoresInAffinityMask() const override;
  uint32_t TotalCores() const override;
  ProcessorMask CoreMask(uint32_t index) const override;

  const std::vector<ProcessorIdEntry>& entries() const { return entries_; }

 private:
  std::vector<ProcessorIdEntry> entries_;
  std::vector<ProcessorMask> coreMasks_;  // in the order of each core's lowest processor
};

// One core, whose mask is the process's affinity mask (0 when that could not be read).
class FallbackTopology final : public CpuTopology {
 public:
  explicit FallbackTopology(ProcessorMask processMask) : processMask_(processMask) {}
  bool IsFallback() const override { return true; }
  uint32_t CoresInAffinityMask() const override { return 1; }
  uint32_t TotalCores() const override { return 1; }
  ProcessorMask CoreMask(uint32_t index) const override { return index == 0 ? processMask_ : 0; }

 private:
  ProcessorMask processMask_;
};

// Where the topology is looked for. The defaults are the running machine; an empty directory
// skips the operating system's description and a null identification skips the instruction,
// so both empty force the fallback.
struct CpuTopologySources {
  std::string cpuDirectory = platform::kSystemCpuDirectory;
  platform::ProcessorIdentification* identification = &platform::MachineProcessorIdentification();
  platform::ProcessorAffinity* affinity = &platform::MachineProcessorAffinity();
};

inline constexpr const char* kIntelVendorId = "GenuineIntel";

// Pins the calling thread to each processor of the process's affinity mask in turn (with the
// process's affinity widened to the system's for the duration) and reads that processor's
// initial identifier; both masks are restored before it returns. Processors that cannot be
// pinned are left out.
std::vector<ProcessorIdEntry> MeasureInitialProcessorIds(
    platform::ProcessorIdentification& identification, platform::ProcessorAffinity& affinity);

// The operating system's description when it can be read, else the identification
// instruction on GenuineIntel processors, else the fallback.
std::unique_ptr<CpuTopology> ChooseCpuTopology(const CpuTopologySources& sources);

}  // namespace vek
