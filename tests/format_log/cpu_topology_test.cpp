/*
 * Tests how the processor's core layout is found and which source is chosen. The system's topology
 * files come first; failing those, an Intel processor is identified by pinning the thread to one
 * processor after another; failing that, a fallback reports a single core. Temporary directories
 * and a fake machine replace the real sources, and the fake enforces the affinity rules that make
 * the order of widening, pinning and restoring matter. Core masks are one machine word, so
 * processors numbered beyond it are dropped from masks but must survive when affinities are
 * restored. The last tests use the running machine.
 */
#include "format_log/cpu_topology.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vek {
namespace {

using platform::kProcessorMaskBits;
using platform::ProcessorSet;

constexpr ProcessorMask kAllOnes = ~ProcessorMask{0};

ProcessorSet SetOf(std::initializer_list<uint32_t> processors) {
  ProcessorSet set;
  for (uint32_t processor : processors) set.Add(processor);
  return set;
}

// A directory laid out like the kernel's cpu directory, removed when the test ends.
class CpuDirectory {
 public:
  CpuDirectory() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and it makes
    // a directory name of its own for each object.
    std::string pattern = testing::TempDir() + "cpu_topology_XXXXXX";
    root_ = mkdtemp(pattern.data());
  }
  ~CpuDirectory() {
    // The overload taking an error code reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& root() const { return root_; }

  void Write(uint32_t processor, const std::string& file, const std::string& text) {
    const std::filesystem::path directory = Topology(processor);
    std::filesystem::create_directories(directory);
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the code under test opens it.
    std::ofstream(directory / file) << text;
  }

  // A processor with its core and package siblings, as current kernels describe it.
  void AddProcessor(uint32_t processor, const std::string& core, const std::string& package) {
    Write(processor, "core_cpus_list", core + "\n");
    Write(processor, "package_cpus_list", package + "\n");
  }

  std::filesystem::path Topology(uint32_t processor) const {
    return std::filesystem::path(root_) / ("cpu" + std::to_string(processor)) / "topology";
  }

 private:
  std::string root_;
};

// Stands in for the machine: the processor identification answers for whichever processor
// the thread is pinned to, and the affinity refuses a thread mask outside the process's, as
// the platform does, so the order of restoring matters.
class FakeMachine final : public platform::ProcessorIdentification,
                          public platform::ProcessorAffinity {
 public:
  std::string vendor = kIntelVendorId;
  uint32_t threadIdBits = 0;
  std::map<uint32_t, uint32_t> initialIds;  // by processor
  ProcessorSet process, system, thread;
  std::vector<uint32_t> unpinnable;
  bool affinityReadable = true;

  std::vector<uint32_t> measured;  // the processors read, in order
  std::vector<std::string> calls;

  std::string VendorId() override { return vendor; }
  uint32_t InitialProcessorId() override {
    // Finds the processor whose single-member set equals the thread's affinity. With the thread
    // pinned to 5 and initialIds holding {5, 10}, it records 5 and answers 10. A processor missing
    // from the map fails the test, so visits to processors that should be left alone are caught
    // too.
    for (const auto& [processor, id] : initialIds) {
      if (thread == SetOf({processor})) {
        measured.push_back(processor);
        return id;
      }
    }
    ADD_FAILURE() << "identification read while the thread was not pinned to one processor";
    return 0xFFFF;
  }
  uint32_t ThreadIdBits() override { return threadIdBits; }

  bool GetProcessAffinity(ProcessorSet* processes, ProcessorSet* all) override {
    // On failure the output sets are left untouched, so a caller must go by the return value.
    if (!affinityReadable) return false;
    *processes = process;
    *all = system;
    return true;
  }
  bool SetProcessAffinity(const ProcessorSet& processors) override {
    calls.push_back("process");
    // The process cannot be narrowed while the thread's mask reaches outside the new set.
    // Restoring therefore has to move the thread back inside the original process mask first. The
    // call is logged even when refused.
    if (!Within(thread, processors)) return false;
    process = processors;
    return true;
  }
  bool GetThreadAffinity(ProcessorSet* processors) override {
    if (!affinityReadable) return false;
    *processors = thread;
    return true;
  }
  bool SetThreadAffinity(const ProcessorSet& processors) override {
    calls.push_back("thread");
    // A thread cannot be pinned outside the process's mask, so any widening of the process has to
    // come before the pin that needs it.
    if (!Within(processors, process)) return false;
    for (uint32_t processor : unpinnable) {
      // Just the mask naming this one processor is refused. A wider mask that includes it still
      // succeeds, so the thread's original affinity can be restored.
      if (processors == SetOf({processor})) return false;
    }
    thread = processors;
    return true;
  }

 private:
  // True when each member of inner is also in outer. An empty inner set fits in anything, which
  // lets tests leave the thread's affinity unset.
  static bool Within(const ProcessorSet& inner, const ProcessorSet& outer) {
    for (uint32_t processor = 0; processor < inner.Capacity(); ++processor) {
      if (inner.Contains(processor) && !outer.Contains(processor)) return false;
    }
    return true;
  }
};

std::vector<ProcessorMask> CoreMasks(const CpuTopology& topology) {
  std::vector<ProcessorMask> masks;
  // Keeps the topology's own order, so comparisons with the result also fix the index of each
  // core.
  for (uint32_t i = 0; i < topology.TotalCores(); ++i) masks.push_back(topology.CoreMask(i));
  return masks;
}

TEST(ParseProcessorList, ReadsRangesAndSingles) {
  struct Case {
    const char* text;
    ProcessorMask mask;
  };
  // In the longest list, 0-3 gives 0xF, 8 gives 0x100 and 10-11 gives 0xC00, together 0xD0F.
  // Trailing white space is accepted, and empty text is a valid list of no processors.
  const Case cases[] = {
      {"0", 0x1}, {"0-3,8,10-11\n", 0xD0F}, {"5", 0x20},      {"1,3", 0xA}, {"2-2", 0x4},
      {"", 0},    {"0-31", 0xFFFFFFFF},     {"4 \t\n", 0x10},
  };
  for (const Case& c : cases) {
    ProcessorSet set;
    ASSERT_TRUE(platform::ParseProcessorList(c.text, kProcessorMaskBits, &set)) << c.text;
    EXPECT_EQ(set.LowMask(), c.mask) << c.text;
  }
}

TEST(ParseProcessorList, RefusesWhatIsNotAList) {
  // Leading space, backward ranges, missing numbers and stray separators make the whole text
  // invalid. The last entry does not fit in 32 bits.
  for (const char* text :
       {"a", " 0", "3-1", "1,", ",1", "1--2", "1-", "-1", "1;2", "99999999999"}) {
    ProcessorSet set;
    EXPECT_FALSE(platform::ParseProcessorList(text, kProcessorMaskBits, &set)) << text;
  }
}

TEST(ParseProcessorList, AHugeRangeStopsAtTheLimit) {
  ProcessorSet set;
  // The range is cut at processor 99 without being an error. Its end is the largest 32-bit value,
  // so a 32-bit counter looping up to and including it would wrap around and not stop.
  ASSERT_TRUE(platform::ParseProcessorList("0-4294967295", 100, &set));
  EXPECT_TRUE(set.Contains(99));
  EXPECT_FALSE(set.Contains(100));
  EXPECT_EQ(set.LowMask(), kAllOnes);
}

TEST(ProcessorSet, KeepsProcessorsBeyondTheMaskWord) {
  ProcessorSet set = SetOf({1, 200});
  EXPECT_TRUE(set.Contains(200));
  // LowMask drops processor 200, but equality looks at the full set, so this one differs from {1}
  // although their low masks match.
  EXPECT_EQ(set.LowMask(), ProcessorMask{0x2});
  EXPECT_FALSE(set == SetOf({1}));
  EXPECT_TRUE(ProcessorSet() == ProcessorSet::FromMask(0));
}

class CpuTopologyChoice : public testing::Test {
 protected:
  // The fake machine serves as both identification and affinity through its two base classes. The
  // result points into the fixture.
  CpuTopologySources Sources() { return {directory.root(), &machine, &machine}; }

  CpuDirectory directory;
  FakeMachine machine;
};

TEST_F(CpuTopologyChoice, TheSystemsDescriptionComesFirst) {
  // Two cores of two threads each in one package; the process may run on the first core only.
  directory.AddProcessor(0, "0-1", "0-3");
  directory.AddProcessor(1, "0-1", "0-3");
  directory.AddProcessor(2, "2-3", "0-3");
  directory.AddProcessor(3, "2-3", "0-3");
  machine.process = SetOf({0, 1});
  machine.system = SetOf({0, 1, 2, 3});
  machine.thread = machine.process;

  const std::unique_ptr<CpuTopology> topology = ChooseCpuTopology(Sources());
  // The concrete class shows which source was chosen, which the counts alone would not.
  ASSERT_NE(dynamic_cast<const LogicalProcessorTopology*>(topology.get()), nullptr);
  EXPECT_FALSE(topology->IsFallback());
  EXPECT_EQ(topology->TotalCores(), 2u);
  // The second core, mask 0xC, shares no processor with the affinity {0, 1}, so it is in the total
  // but not in this count.
  EXPECT_EQ(topology->CoresInAffinityMask(), 1u);
  EXPECT_EQ(CoreMasks(*topology), (std::vector<ProcessorMask>{0x3, 0xC}));
  // An index past the last core gives an empty mask instead of failing.
  EXPECT_EQ(topology->CoreMask(2), 0u);
  EXPECT_TRUE(machine.calls.empty()) << "the description needs no pinning";
}

TEST_F(CpuTopologyChoice, OlderFileNamesAreReadToo) {
  for (uint32_t processor = 0; processor < 4; ++processor) {
    // The siblings are written as comma lists here, which must group the processors just as a
    // range does.
    directory.Write(processor, "thread_siblings_list", processor < 2 ? "0,1\n" : "2,3\n");
    directory.Write(processor, "core_siblings_list", "0-3\n");
  }
  machine.process = SetOf({0, 1, 2, 3});

  const std::unique_ptr<CpuTopology> topology = ChooseCpuTopology(Sources());
  ASSERT_NE(dynamic_cast<const LogicalProcessorTopology*>(topology.get()), nullptr);
  EXPECT_EQ(topology->TotalCores(), 2u);
  EXPECT_EQ(topology->CoresInAffinityMask(), 2u);
  EXPECT_EQ(CoreMasks(*topology), (std::vector<ProcessorMask>{0x3, 0xC}));
}

TEST_F(CpuTopologyChoice, PackageRecordsAreNotCores) {
  std::vector<platform::LogicalProcessorRecord> records;
  directory.AddProcessor(0, "0", "0-1");
  directory.AddProcessor(1, "1", "0-1");
  ASSERT_TRUE(platform::ReadLogicalProcessorRecords(directory.root(), &records));
  // Both processors list the same package, and it is recorded once: two cores and one package make
  // three records, in the order they are first met.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].relationship, platform::ProcessorRelationship::kProcessorCore);
  EXPECT_EQ(records[1].relationship, platform::ProcessorRelationship::kProcessorPackage);
  EXPECT_EQ(records[1].processorMask, 0x3u);
  EXPECT_EQ(records[2].relationship, platform::ProcessorRelationship::kProcessorCore);
  EXPECT_EQ(records[2].processorMask, 0x2u);
}

TEST_F(CpuTopologyChoice, MoreProcessorsThanAMaskWordHolds) {
  // One core per processor, numbered well past the mask word; the last core the word can
  // name also lists a processor beyond it.
  const uint32_t count = kProcessorMaskBits + 8;
  const std::string straddling =
      std::to_string(kProcessorMaskBits - 1) + "," + std::to_string(count - 1);
  for (uint32_t processor = 0; processor < count; ++processor) {
    directory.AddProcessor(
        processor, processor == kProcessorMaskBits - 1 ? straddling : std::to_string(processor),
        "0-" + std::to_string(count - 1));
  }
  for (uint32_t processor = 0; processor < count; ++processor) machine.process.Add(processor);

  const std::unique_ptr<CpuTopology> topology = ChooseCpuTopology(Sources());
  ASSERT_NE(dynamic_cast<const LogicalProcessorTopology*>(topology.get()), nullptr);
  // Only the processors a word can name take part.
  EXPECT_EQ(topology->TotalCores(), kProcessorMaskBits);
  EXPECT_EQ(topology->CoresInAffinityMask(), kProcessorMaskBits);
  // The straddling core keeps its nameable processor and loses the other. The shifted 1 has the
  // mask's type because an int would be too narrow.
  EXPECT_EQ(topology->CoreMask(kProcessorMaskBits - 1),
            ProcessorMask{1} << (kProcessorMaskBits - 1));
  EXPECT_EQ(topology->CoreMask(kProcessorMaskBits), 0u);
}

TEST(CpuTopologyDescription, UnreadableDescriptionsAreSkipped) {
  // Every way the directory can fail to describe a core: the identification instruction
  // answers instead.
  struct Case {
    const char* what;
    void (*prepare)(CpuDirectory&);
  };
  const Case cases[] = {
      {"no processors", [](CpuDirectory&) {}},
      {"no topology files", [](CpuDirectory& d) { d.Write(0, "core_id", "0\n"); }},
      {"garbage", [](CpuDirectory& d) { d.Write(0, "core_cpus_list", "zero\n"); }},
      {"an empty list", [](CpuDirectory& d) { d.Write(0, "core_cpus_list", "\n"); }},
      {"only processors past the word",
       [](CpuDirectory& d) { d.Write(0, "core_cpus_list", std::to_string(kProcessorMaskBits)); }},
      {"a directory in place of the file",
       [](CpuDirectory& d) {
         // The name exists but is a directory, so finding the entry is not enough to show it can
         // be read.
         std::filesystem::create_directories(d.Topology(0) / "core_cpus_list");
       }},
      {"a pipe in place of the file",
       [](CpuDirectory& d) {
         std::filesystem::create_directories(d.Topology(0));
         // Opening a pipe for reading normally waits for a writer, and none comes here, so a
         // reader that opened it plainly would hang the test.
         ASSERT_EQ(mkfifo((d.Topology(0) / "core_cpus_list").c_str(), 0600), 0);
       }},
      {"entries that are not processors",
       [](CpuDirectory& d) {
         // Both names begin with cpu, but neither continues with digits to the end, so neither
         // counts as a processor.
         std::filesystem::create_directories(std::filesystem::path(d.root()) / "cpufreq");
         std::filesystem::create_directories(std::filesystem::path(d.root()) / "cpu1x");
       }},
  };
  for (const Case& c : cases) {
    CpuDirectory fresh;
    c.prepare(fresh);
    FakeMachine intel;
    intel.process = SetOf({0});
    intel.system = SetOf({0});
    intel.thread = SetOf({0});
    // The fake's default vendor is Intel, so one identifier for processor 0 is enough for the
    // second source to succeed.
    intel.initialIds = {{0, 0}};
    const std::unique_ptr<CpuTopology> topology = ChooseCpuTopology({fresh.root(), &intel, &intel});
    EXPECT_NE(dynamic_cast<const ProcessorIdTopology*>(topology.get()), nullptr) << c.what;
  }
}

TEST_F(CpuTopologyChoice, AMissingDirectoryFallsToTheIdentificationInstruction) {
  // Processors 0 to 3 are two cores of two threads; 5 is a core of its own; 6 and 7 are
  // outside the process's affinity and must not be visited.
  machine.threadIdBits = 1;
  // Dropping the one thread bit turns identifiers 0 and 1 into core 0, 2 and 3 into core 1, and 10
  // into core 5. The masks follow processor numbers instead, so processor 5 gives 0x20.
  machine.initialIds = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 10}, {6, 12}, {7, 13}};
  machine.process = SetOf({0, 1, 2, 3, 5});
  machine.system = SetOf({0, 1, 2, 3, 4, 5, 6, 7});
  machine.thread = SetOf({1});  // narrower than the process's, and restored as it was

  const std::unique_ptr<CpuTopology> topology =
      ChooseCpuTopology({directory.root() + "/missing", &machine, &machine});
  ASSERT_NE(dynamic_cast<const ProcessorIdTopology*>(topology.get()), nullptr);
  EXPECT_FALSE(topology->IsFallback());
  EXPECT_EQ(topology->TotalCores(), 3u);
  EXPECT_EQ(topology->CoresInAffinityMask(), 3u);
  EXPECT_EQ(CoreMasks(*topology), (std::vector<ProcessorMask>{0x3, 0xC, 0x20}));

  // Processor 4 belongs to the system but not to the process, so it is skipped just like 6 and 7.
  EXPECT_EQ(machine.measured, (std::vector<uint32_t>{0, 1, 2, 3, 5}));
  EXPECT_EQ(machine.calls.front(), "process") << "widened before the first pin";
  EXPECT_TRUE(machine.process == SetOf({0, 1, 2, 3, 5}));
  EXPECT_TRUE(machine.thread == SetOf({1}));
}

TEST_F(CpuTopologyChoice, RestoresAffinityBeyondTheMaskWord) {
  machine.initialIds = {{0, 0}, {1, 2}};
  // Processor 300 has no identifier in the fake, so pinning to it and reading would fail the test;
  // it is here to be preserved, not measured.
  machine.process = SetOf({0, 1, 300});
  machine.system = SetOf({0, 1, 300, 301});
  machine.thread = SetOf({0, 300});

  const std::vector<ProcessorIdEntry> entries = MeasureInitialProcessorIds(machine, machine);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].processor, 1u);
  EXPECT_EQ(entries[1].initialId, 2u);
  // Going through LowMask would lose processor 300, so the original sets have to be kept whole and
  // put back.
  EXPECT_TRUE(machine.process == SetOf({0, 1, 300}));
  EXPECT_TRUE(machine.thread == SetOf({0, 300}));
}

TEST_F(CpuTopologyChoice, AProcessorThatCannotBePinnedIsLeftOut) {
  machine.initialIds = {{0, 0}, {1, 2}, {2, 4}};
  machine.process = machine.system = machine.thread = SetOf({0, 1, 2});
  // After the refused pin the thread is still on processor 0. Reading anyway would file that
  // processor's identifier 0 under processor 1, so the entry has to be skipped.
  machine.unpinnable = {1};

  const std::vector<ProcessorIdEntry> entries = MeasureInitialProcessorIds(machine, machine);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].processor, 0u);
  EXPECT_EQ(entries[1].processor, 2u);
  EXPECT_EQ(entries[1].initialId, 4u);
}

TEST_F(CpuTopologyChoice, OtherVendorsGetTheFallback) {
  // A vendor string other than Intel's rules out the identification, even though identifiers are
  // available.
  machine.vendor = "AuthenticAMD";
  machine.initialIds = {{0, 0}, {1, 1}};
  machine.process = machine.thread = SetOf({0, 1, 3});
  machine.system = SetOf({0, 1, 2, 3});

  const std::unique_ptr<CpuTopology> topology =
      ChooseCpuTopology({directory.root() + "/missing", &machine, &machine});
  ASSERT_NE(dynamic_cast<const FallbackTopology*>(topology.get()), nullptr);
  EXPECT_TRUE(topology->IsFallback());
  EXPECT_EQ(topology->TotalCores(), 1u);
  EXPECT_EQ(topology->CoresInAffinityMask(), 1u);
  // The fallback puts the process's whole affinity in its one core: processors 0, 1 and 3 give 1 +
  // 2 + 8, which is 0xB.
  EXPECT_EQ(topology->CoreMask(0), 0xBu);
  EXPECT_EQ(topology->CoreMask(1), 0u);
  EXPECT_TRUE(machine.calls.empty()) << "nothing pinned";
}

TEST_F(CpuTopologyChoice, NoSourcesForceTheFallback) {
  machine.process = SetOf({2});
  // Without an identification source the affinity can still be read, so the fallback's core covers
  // processor 2, mask 0x4.
  std::unique_ptr<CpuTopology> topology = ChooseCpuTopology({"", nullptr, &machine});
  EXPECT_TRUE(topology->IsFallback());
  EXPECT_EQ(topology->CoreMask(0), 0x4u);

  topology = ChooseCpuTopology({"", nullptr, nullptr});
  EXPECT_TRUE(topology->IsFallback());
  EXPECT_EQ(topology->CoreMask(0), 0u) << "no affinity to report";
}

TEST_F(CpuTopologyChoice, AnUnreadableAffinityGivesTheFallback) {
  // With no affinity to go back to, nothing may be pinned, so the identification is passed over
  // even for an Intel processor.
  machine.affinityReadable = false;
  machine.initialIds = {{0, 0}};
  const std::unique_ptr<CpuTopology> topology = ChooseCpuTopology({"", &machine, &machine});
  EXPECT_TRUE(topology->IsFallback());
  EXPECT_EQ(topology->CoreMask(0), 0u);
  EXPECT_TRUE(machine.calls.empty());
}

TEST(ProcessorIdTopology, WideThreadFieldsPutEveryProcessorInOneCore) {
  // Each entry is a processor and its identifier. Shifting a 32-bit value by 40 is undefined in
  // C++, so a width this large has to be treated as leaving no core bits. Both processors then
  // share core 0, mask 0x3.
  const ProcessorIdTopology topology({{0, 7}, {1, 0x80000000u}}, 40);
  EXPECT_EQ(topology.TotalCores(), 1u);
  EXPECT_EQ(topology.CoreMask(0), 0x3u);
}

// The running machine: its description is readable here, and pinning through every
// processor of the affinity leaves the thread's affinity as it was.
TEST(MachineTopology, PinningRestoresTheThreadsAffinity) {
  platform::ProcessorAffinity& affinity = platform::MachineProcessorAffinity();
  ProcessorSet before, process, system;
  ASSERT_TRUE(affinity.GetThreadAffinity(&before));
  ASSERT_TRUE(affinity.GetProcessAffinity(&process, &system));

  const std::vector<ProcessorIdEntry> entries =
      MeasureInitialProcessorIds(platform::MachineProcessorIdentification(), affinity);
  // Expects one entry per processor of the process's affinity that a 64-bit mask can name. A
  // processor that refused its pin would be left out and make the count fall short.
  EXPECT_EQ(entries.size(), static_cast<size_t>(__builtin_popcountll(process.LowMask())));

  ProcessorSet after;
  ASSERT_TRUE(affinity.GetThreadAffinity(&after));
  // Compares full sets, so a lost processor beyond the mask word would show as well.
  EXPECT_TRUE(after == before);
}

TEST(MachineTopology, TheSystemDescriptionIsUsedWhenPresent) {
  std::vector<platform::LogicalProcessorRecord> records;
  // Some systems, such as certain containers, expose no topology files; the test is then skipped,
  // not failed.
  if (!platform::ReadLogicalProcessorRecords(platform::kSystemCpuDirectory, &records)) {
    GTEST_SKIP() << "no readable topology files";
  }
  const std::unique_ptr<CpuTopology> topology = ChooseCpuTopology({});
  ASSERT_NE(dynamic_cast<const LogicalProcessorTopology*>(topology.get()), nullptr);
  EXPECT_GE(topology->TotalCores(), 1u);
  EXPECT_GE(topology->CoresInAffinityMask(), 1u);
  // The exact counts depend on the machine, so the test checks just the bounds: at least one
  // usable core, and no more than the total.
  EXPECT_LE(topology->CoresInAffinityMask(), topology->TotalCores());
  EXPECT_NE(topology->CoreMask(0), 0u);
}

}  // namespace
}  // namespace vek
