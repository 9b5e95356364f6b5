/*
 * Keeps two component-model references until destruction and offers bounds-checked access to the
 * device lists.
 */
#include "format_log/hardware_info.h"

namespace vek {

HardwareInfo::HardwareInfo(platform::ComponentInterface* locator,
                           platform::ComponentInterface* services, bool componentModelInitialized)
    : locator_(locator),
      services_(services),
      componentModelInitialized_(componentModelInitialized) {}

const std::vector<HardwareDevice>& HardwareInfo::devices(size_t list) const {
  // Static, so the reference returned for an index of 5 or more stays valid after the call.
  static const std::vector<HardwareDevice> kNoDevices;
  return list < kDeviceListCount ? deviceLists_[list] : kNoDevices;
}

HardwareInfo::~HardwareInfo() {
  // The services came from the locator, so they go back first.
  if (services_ != nullptr) services_->Release();
  if (locator_ != nullptr) locator_->Release();
  // Comes last because both interfaces belong to the component model.
  if (componentModelInitialized_) platform::EndComponentModelUse();
}

}  // namespace vek
