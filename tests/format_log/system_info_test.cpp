/*
 * Checks the start values of the hardware and system information, the release of the interfaces
 * that the hardware object holds, and the bounds of the measured processor topology. Release order
 * is observed through counting interfaces that write their names into a list owned by the test.
 */
#include "format_log/system_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

// The object lives on the test's stack, so Release only notes the name and frees nothing. The list
// must outlive it.
class CountingInterface final : public platform::ComponentInterface {
 public:
  CountingInterface(const char* name, std::vector<std::string>* released)
      : name_(name), released_(released) {}
  uint32_t Release() override {
    released_->push_back(name_);
    return 0;
  }

 private:
  const char* name_;
  std::vector<std::string>* released_;
};

TEST(HardwareInfo, StartsEmpty) {
  const HardwareInfo hardware;
  EXPECT_FALSE(hardware.componentModelInitialized());
  // Runs one past the last list on purpose: an index out of range must give an empty list too.
  for (size_t list = 0; list <= HardwareInfo::kDeviceListCount; ++list) {
    EXPECT_TRUE(hardware.devices(list).empty()) << list;
  }
}

TEST(HardwareInfo, TeardownReleasesBothInterfaces) {
  std::vector<std::string> released;
  CountingInterface locator("locator", &released);
  CountingInterface services("services", &released);
  { HardwareInfo hardware(&locator, &services, true); }
  // The destructor at the end of the inner block releases the services before the locator, the
  // reverse of the argument order.
  EXPECT_EQ(released, (std::vector<std::string>{"services", "locator"}));

  released.clear();
  { HardwareInfo hardware(nullptr, &services, false); }
  // A null locator is skipped, and the services are released even with false as the last argument.
  EXPECT_EQ(released, (std::vector<std::string>{"services"}));
}

TEST(SystemInfo, StartsUnknownWithTheChosenTopology) {
  // No description and no identification instruction: the fallback.
  const SystemInfo info({"", nullptr, nullptr});
  EXPECT_TRUE(info.topology().IsFallback());
  EXPECT_EQ(info.processorName(), "UNKNOWN");
  EXPECT_EQ(info.operatingSystem(), "UNKNOWN");
  EXPECT_EQ(info.refreshCount(), 0u);
  EXPECT_TRUE(info.details().empty());
  EXPECT_FALSE(info.hardware().componentModelInitialized());
}

TEST(SystemInfo, TheMachineGivesAMeasuredTopologyOrTheFallback) {
  const SystemInfo info;
  const CpuTopology& topology = info.topology();
  // The values depend on the machine, so only relations that hold for a measured topology as well
  // as for the fallback are checked.
  EXPECT_GE(topology.TotalCores(), 1u);
  EXPECT_LE(topology.CoresInAffinityMask(), topology.TotalCores());
}

}  // namespace
}  // namespace vek
