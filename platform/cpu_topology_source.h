// What the machine says about its processors: the logical-processor records of the operating
// system's topology files, the processor identification instruction of the processor a thread
// runs on, and the affinity of the process and the calling thread. Each source is an interface
// or a path so that tests can stand in for the machine; nothing here fails loudly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek::platform {

// One bit per logical processor, one word wide. Processors numbered beyond the word cannot be
// named in a mask and are left out of every mask.
using ProcessorMask = uintptr_t;
inline constexpr uint32_t kProcessorMaskBits = sizeof(ProcessorMask) * 8;

// A set of logical processors of any size, so that saving and restoring an affinity never
// loses the processors a mask word cannot hold.
class ProcessorSet {
 public:
  ProcessorSet() = default;
  static ProcessorSet FromMask(ProcessorMask mask);

  bool Contains(uint32_t processor) const;
  void Add(uint32_t processor);
  bool Empty() const;
  // The processors below kProcessorMaskBits as a mask word.
  ProcessorMask LowMask() const;
  // One past the highest processor the set could hold (a multiple of 64).
  uint32_t Capacity() const { return static_cast<uint32_t>(words_.size() * 64); }

  bool operator==(const ProcessorSet& other) const;

 private:
  std::vector<uint64_t> words_;
};

enum class ProcessorRelationship : uint32_t {
  kProcessorCore,     // the logical processors that share one core
  kProcessorPackage,  // the logical processors of one physical package
};

struct LogicalProcessorRecord {
  ProcessorMask processorMask = 0;
  ProcessorRelationship relationship = ProcessorRelationship::kProcessorCore;
};

// The topology files of the running system.
inline constexpr const char* kSystemCpuDirectory = "/sys/devices/system/cpu";

// Reads the logical-processor records from a directory laid out as kSystemCpuDirectory: one
// core record for every distinct set of core siblings and one package record for every
// distinct package, in the order of their lowest processor. Processors beyond the mask word
// are left out, and so are records left empty by that. False (and no records) when the
// directory cannot be read or describes no core.
bool ReadLogicalProcessorRecords(const std::string& cpuDirectory,
                                 std::vector<LogicalProcessorRecord>* records);

// Parses a processor list such as "0-3,8,10-11" into a set; false when the text is not one.
// Processors at or above limit are left out, so a hostile range cannot make the set huge.
bool ParseProcessorList(const std::string& text, uint32_t limit, ProcessorSet* processors);

// The processor identification instruction, executed on the processor the calling thread runs
// on at the moment of the call.
class ProcessorIdentification {
 public:
  virtual ~ProcessorIdentification() = default;
  // The twelve-character vendor identification ("GenuineIntel", ...); empty when the
  // instruction is unavailable.
  virtual std::string VendorId() = 0;
  // The initial identifier the processor was given at reset.
  virtual uint32_t InitialProcessorId() = 0;
  // How many low bits of an initial identifier number the logical processors of one core.
  virtual uint32_t ThreadIdBits() = 0;
};

// The affinity of the process and of the calling thread. Linux keeps one mask per thread, so
// the machine's implementation treats the calling thread's mask as the process's as well.
class ProcessorAffinity {
 public:
  virtual ~ProcessorAffinity() = default;
  // The processors the process may run on, and every processor of the system.
  virtual bool GetProcessAffinity(ProcessorSet* process, ProcessorSet* system) = 0;
  virtual bool SetProcessAffinity(const ProcessorSet& processors) = 0;
  virtual bool GetThreadAffinity(ProcessorSet* processors) = 0;
  virtual bool SetThreadAffinity(const ProcessorSet& processors) = 0;
};

// The running machine's sources; they live for the whole process.
ProcessorIdentification& MachineProcessorIdentification();
ProcessorAffinity& MachineProcessorAffinity();

}  // namespace vek::platform
