// The hardware description kept beside the processor topology: two interfaces of the
// platform's component model, whether that model was begun, and five lists of devices.
// Nothing fills it in this plugin; its teardown gives back whatever it holds.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/component_model.h"

namespace vek {

struct HardwareDevice {
  std::string name;
  std::string description;
};

class HardwareInfo {
 public:
  static constexpr size_t kDeviceListCount = 5;

  HardwareInfo() = default;
  // Takes over one reference on each interface (either may be null).
  HardwareInfo(platform::ComponentInterface* locator, platform::ComponentInterface* services,
               bool componentModelInitialized);
  HardwareInfo(const HardwareInfo&) = delete;
  HardwareInfo& operator=(const HardwareInfo&) = delete;
  // Releases both interfaces, then ends the component model's use when it was begun.
  ~HardwareInfo();

  bool componentModelInitialized() const { return componentModelInitialized_; }
  // The devices of one list; an index past the last list reads as an empty list.
  const std::vector<HardwareDevice>& devices(size_t list) const;

 private:
  platform::ComponentInterface* locator_ = nullptr;
  platform::ComponentInterface* services_ = nullptr;
  bool componentModelInitialized_ = false;
  std::array<std::vector<HardwareDevice>, kDeviceListCount> deviceLists_;
};

}  // namespace vek
