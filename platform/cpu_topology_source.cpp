/*
 * Gathers processor facts from the topology files, the CPUID instruction and the scheduler's
 * affinity calls. The record reader goes from directory names through small file reads and the
 * list parser to mask words, and hands out its result only once a core was found. ProcessorSet
 * links the parts: it grows in 64-bit words as processors are added, while a mask keeps only what
 * fits its first word. The process and thread affinity methods share one pair of helpers, which
 * act on the calling thread.
 */
#include "platform/cpu_topology_source.h"

#include <cpuid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vek::platform {
namespace {

// Topology files are a few bytes; anything longer is cut (lists are ascending, so only
// processors far beyond the mask word are lost).
constexpr size_t kMaxTopologyFileBytes = 64 * 1024;
// No kernel numbers this many processors; a larger affinity set is not read.
constexpr uint32_t kMaxAffinityProcessors = 1u << 16;

// O_NONBLOCK keeps a FIFO planted in a topology directory from stalling the read.
bool ReadSmallFile(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  bool ok = true;
  // The limit is checked before each read, so the text may pass it by up to one buffer less a
  // byte.
  while (text->size() < kMaxTopologyFileBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // Text read before the error stays in place; callers must go by the result.
      ok = false;
      break;
    }
    if (got == 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return ok;
}

// The first readable file of the two, parsed as a processor list within the mask word.
bool ReadMaskFromEither(const std::string& first, const std::string& second, ProcessorMask* mask) {
  std::string text;
  // The second file is tried only when the first cannot be read. A first file that reads but does
  // not parse ends the attempt.
  if (!ReadSmallFile(first, &text) && !ReadSmallFile(second, &text)) return false;
  ProcessorSet processors;
  if (!ParseProcessorList(text, kProcessorMaskBits, &processors)) return false;
  *mask = processors.LowMask();
  // An empty file parses as an empty set, and a list wholly beyond the mask word leaves no bits;
  // both count as no mask.
  return *mask != 0;
}

// "cpu" followed by decimal digits only; the number must fit the mask word to be of use.
bool ParseCpuEntryName(const char* name, uint32_t* processor) {
  // A bare "cpu" is refused here; neighbours such as "cpufreq" fail at their first letter below.
  if (strncmp(name, "cpu", 3) != 0 || name[3] == '\0') return false;
  uint32_t value = 0;
  for (const char* digit = name + 3; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*digit - '0');
    // Checked after every digit, so value stays far too small to overflow however long the name
    // is. With 64-bit masks "cpu63" passes and "cpu64" fails.
    if (value >= kProcessorMaskBits) return false;
  }
  *processor = value;
  return true;
}

// Reads digits from *position and leaves it at the first other character. Fails without writing
// value when there is no digit or the number exceeds 32 bits.
bool ParseNumber(const std::string& text, size_t* position, uint64_t* value) {
  const size_t start = *position;
  uint64_t result = 0;
  while (*position < text.size() && text[*position] >= '0' && text[*position] <= '9') {
    result = result * 10 + static_cast<uint64_t>(text[*position] - '0');
    if (result > UINT32_MAX) return false;
    ++*position;
  }
  *value = result;
  return *position > start;
}

// CPUID answers for the processor the thread is on, so a caller that wants a particular processor
// must first pin the thread to it.
class MachineIdentification final : public ProcessorIdentification {
 public:
  std::string VendorId() override {
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return {};
    char vendor[12];
    // Leaf 0 spreads the text over EBX, EDX and ECX in that order: "Genu", "ineI", "ntel".
    memcpy(vendor, &ebx, 4);
    memcpy(vendor + 4, &edx, 4);
    memcpy(vendor + 8, &ecx, 4);
    return std::string(vendor, sizeof vendor);
  }

  uint32_t InitialProcessorId() override {
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    // The top byte of EBX in leaf 1 is the initial APIC id, so 0x05100800 gives 5.
    return ebx >> 24;
  }

  // Prefers leaf 0xB, which states the shift directly, and otherwise derives the width from the
  // logical processor and core counts of leaves 1 and 4.
  uint32_t ThreadIdBits() override {
    unsigned int eax, ebx, ecx, edx;
    const unsigned int maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf >= 0xB) {
      __cpuid_count(0xB, 0, eax, ebx, ecx, edx);
      // Level 0 of leaf 0xB is the thread level when it names any processor.
      if (ebx != 0 && ((ecx >> 8) & 0xFF) == 1) return eax & 0x1F;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    if ((edx & (1u << 28)) == 0) return 0;  // one logical processor per package
    const uint32_t logicalPerPackage = (ebx >> 16) & 0xFF;
    uint32_t coresPerPackage = 1;
    if (maxLeaf >= 4) {
      __cpuid_count(4, 0, eax, ebx, ecx, edx);
      // The field holds the highest core number, hence the added one. Without leaf 4 a single core
      // is assumed.
      coresPerPackage = (eax >> 26) + 1;
    }
    // 16 logical processors over 8 cores give 2 threads per core and so 1 bit. The lower bound
    // covers a quotient of 0, when the core count is the larger.
    const uint32_t threadsPerCore = std::max<uint32_t>(1, logicalPerPackage / coresPerPackage);
    // Rounds up to whole bits: 1 thread needs 0, 2 need 1, and 3 or 4 need 2.
    uint32_t bits = 0;
    while ((1u << bits) < threadsPerCore) ++bits;
    return bits;
  }
};

// The kernel's processor sets are arrays of unsigned long, bit i of the set in word
// i / bits-per-long.
using KernelWord = unsigned long;
constexpr uint32_t kKernelWordBits = sizeof(KernelWord) * 8;

// Doubles the buffer until the kernel accepts its size, and writes the result only on success.
bool ReadThreadAffinity(ProcessorSet* processors) {
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  uint32_t count = configured > 0 ? static_cast<uint32_t>(configured) : 1;
  count = std::max<uint32_t>(count, 1024);
  for (; count <= kMaxAffinityProcessors; count *= 2) {
    std::vector<KernelWord> words((count + kKernelWordBits - 1) / kKernelWordBits, 0);
    const size_t bytes = words.size() * sizeof(KernelWord);
    if (sched_getaffinity(0, bytes, reinterpret_cast<cpu_set_t*>(words.data())) != 0) {
      if (errno == EINVAL) continue;  // the kernel's set is larger than ours
      return false;
    }
    ProcessorSet result;
    for (size_t w = 0; w < words.size(); ++w) {
      for (uint32_t bit = 0; bit < kKernelWordBits; ++bit) {
        // With 64-bit words, bit 3 of word 1 is processor 67.
        if ((words[w] >> bit) & 1u) result.Add(static_cast<uint32_t>(w * kKernelWordBits + bit));
      }
    }
    *processors = result;
    return true;
  }
  return false;
}

// Processors from kMaxAffinityProcessors up are dropped. An empty set still passes one zero word,
// which the kernel refuses, so the result is false.
bool WriteThreadAffinity(const ProcessorSet& processors) {
  const uint32_t capacity = std::min(processors.Capacity(), kMaxAffinityProcessors);
  std::vector<KernelWord> words(
      std::max<uint32_t>(1, (capacity + kKernelWordBits - 1) / kKernelWordBits), 0);
  for (uint32_t processor = 0; processor < capacity; ++processor) {
    if (processors.Contains(processor)) {
      words[processor / kKernelWordBits] |= KernelWord{1} << (processor % kKernelWordBits);
    }
  }
  // Process id 0 means the calling thread; other running threads keep their affinity, even when
  // this is reached through SetProcessAffinity.
  return sched_setaffinity(0, words.size() * sizeof(KernelWord),
                           reinterpret_cast<const cpu_set_t*>(words.data())) == 0;
}

class MachineAffinity final : public ProcessorAffinity {
 public:
  bool GetProcessAffinity(ProcessorSet* process, ProcessorSet* system) override {
    ProcessorSet allowed;
    if (!ReadThreadAffinity(&allowed)) return false;
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // Starting from the allowed set keeps it a subset of the system set, even if an allowed
    // processor is numbered beyond the configured count.
    ProcessorSet all = allowed;
    if (configured > 0) {
      const uint32_t count =
          std::min<uint32_t>(static_cast<uint32_t>(configured), kMaxAffinityProcessors);
      for (uint32_t processor = 0; processor < count; ++processor) all.Add(processor);
    }
    *process = allowed;
    *system = all;
    return true;
  }
  bool SetProcessAffinity(const ProcessorSet& processors) override {
    return WriteThreadAffinity(processors);
  }
  bool GetThreadAffinity(ProcessorSet* processors) override {
    return ReadThreadAffinity(processors);
  }
  bool SetThreadAffinity(const ProcessorSet& processors) override {
    return WriteThreadAffinity(processors);
  }
};

MachineIdentification gMachineIdentification;
MachineAffinity gMachineAffinity;

}  // namespace

ProcessorSet ProcessorSet::FromMask(ProcessorMask mask) {
  ProcessorSet set;
  for (uint32_t processor = 0; processor < kProcessorMaskBits; ++processor) {
    if ((mask >> processor) & 1u) set.Add(processor);
  }
  return set;
}

// Processors past the stored words are simply absent; asking never grows the set.
bool ProcessorSet::Contains(uint32_t processor) const {
  const size_t word = processor / 64;
  return word < words_.size() && ((words_[word] >> (processor % 64)) & 1u) != 0;
}

// Adding 130 to an empty set makes three words and sets bit 2 of the last, so Capacity becomes
// 192.
void ProcessorSet::Add(uint32_t processor) {
  const size_t word = processor / 64;
  if (word >= words_.size()) words_.resize(word + 1, 0);
  words_[word] |= uint64_t{1} << (processor % 64);
}

bool ProcessorSet::Empty() const {
  return std::all_of(words_.begin(), words_.end(), [](uint64_t word) { return word == 0; });
}

ProcessorMask ProcessorSet::LowMask() const {
  if (words_.empty()) return 0;
  return static_cast<ProcessorMask>(words_[0]);  // keeps the low kProcessorMaskBits bits
}

// Missing words compare as zero, so sets of different capacity are equal when their members are.
bool ProcessorSet::operator==(const ProcessorSet& other) const {
  const size_t longest = std::max(words_.size(), other.words_.size());
  for (size_t i = 0; i < longest; ++i) {
    const uint64_t mine = i < words_.size() ? words_[i] : 0;
    const uint64_t theirs = i < other.words_.size() ? other.words_[i] : 0;
    if (mine != theirs) return false;
  }
  return true;
}

// Collects into a local set, so processors is untouched on failure. "0-3,8" with limit 64 gives
// the mask 0x10F; blank text is a valid, empty list.
bool ParseProcessorList(const std::string& text, uint32_t limit, ProcessorSet* processors) {
  ProcessorSet result;
  size_t position = 0;
  // Trailing blanks and the file's newline end the list.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == ' ' || text[end - 1] == '\t')) {
    --end;
  }
  const std::string list = text.substr(0, end);
  while (position < list.size()) {
    uint64_t first = 0;
    if (!ParseNumber(list, &position, &first)) return false;
    uint64_t last = first;
    if (position < list.size() && list[position] == '-') {
      ++position;
      // A dash needs a number after it, and a descending range such as "3-1" is refused.
      if (!ParseNumber(list, &position, &last) || last < first) return false;
    }
    // The limit ends the loop early, so "0-4294967295" with limit 64 adds only 64 processors. The
    // 64-bit counter can step past the largest 32-bit number without wrapping.
    for (uint64_t processor = first; processor <= last && processor < limit; ++processor) {
      result.Add(static_cast<uint32_t>(processor));
    }
    if (position == list.size()) break;
    // Only a comma may follow an item, and a comma must be followed by another item, so "0,"
    // fails.
    if (list[position] != ',' || position + 1 == list.size()) return false;
    ++position;
  }
  *processors = result;
  return true;
}

bool ReadLogicalProcessorRecords(const std::string& cpuDirectory,
                                 std::vector<LogicalProcessorRecord>* records) {
  records->clear();
  DIR* directory = opendir(cpuDirectory.c_str());
  if (directory == nullptr) return false;
  std::vector<uint32_t> processors;
  while (const dirent* entry = readdir(directory)) {
    uint32_t processor;
    if (ParseCpuEntryName(entry->d_name, &processor)) processors.push_back(processor);
  }
  closedir(directory);
  // readdir promises no order; sorting makes records appear by their lowest processor, with a core
  // ahead of its package.
  std::sort(processors.begin(), processors.end());

  std::vector<LogicalProcessorRecord> found;
  // Siblings report the same list: when processors 0 and 1 share a core, both yield 0x3 and only
  // the first adds a record. The relationship is compared too, because a package with one core has
  // the same mask as that core.
  auto addOnce = [&found](ProcessorRelationship relationship, ProcessorMask mask) {
    for (const LogicalProcessorRecord& record : found) {
      if (record.relationship == relationship && record.processorMask == mask) return;
    }
    found.push_back({mask, relationship});
  };
  bool anyCore = false;
  for (const uint32_t processor : processors) {
    const std::string topology = cpuDirectory + "/cpu" + std::to_string(processor) + "/topology/";
    ProcessorMask mask = 0;
    // The first name is the newer kernel's, the second the older one for the same list.
    if (ReadMaskFromEither(topology + "core_cpus_list", topology + "thread_siblings_list", &mask)) {
      addOnce(ProcessorRelationship::kProcessorCore, mask);
      anyCore = true;
    }
    if (ReadMaskFromEither(topology + "package_cpus_list", topology + "core_siblings_list",
                           &mask)) {
      addOnce(ProcessorRelationship::kProcessorPackage, mask);
    }
  }
  // Package records alone do not count; records was cleared at the start and stays empty.
  if (!anyCore) return false;
  *records = std::move(found);
  return true;
}

ProcessorIdentification& MachineProcessorIdentification() {
  return gMachineIdentification;
}
ProcessorAffinity& MachineProcessorAffinity() {
  return gMachineAffinity;
}

}  // namespace vek::platform
