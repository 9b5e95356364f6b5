// The process's one system-information record, built while the library loads: the processor
// topology chosen from the sources, an empty hardware description, and two descriptive texts
// that read "UNKNOWN" until something learns better. Nothing else in the plugin reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "format_log/cpu_topology.h"
#include "format_log/hardware_info.h"

namespace vek {

inline constexpr const char* kUnknownSystemText = "UNKNOWN";

class SystemInfo {
 public:
  explicit SystemInfo(const CpuTopologySources& sources = {});
  SystemInfo(const SystemInfo&) = delete;
  SystemInfo& operator=(const SystemInfo&) = delete;

  const CpuTopology& topology() const { return *topology_; }
  const HardwareInfo& hardware() const { return hardware_; }
  std::string processorName() const;
  std::string operatingSystem() const;
  uint64_t refreshCount() const;
  std::vector<std::string> details() const;

 private:
  std::unique_ptr<CpuTopology> topology_;  // never null
  HardwareInfo hardware_;
  mutable std::mutex lock_;  // guards the texts, the counter and the details
  std::string processorName_ = kUnknownSystemText;
  std::string operatingSystem_ = kUnknownSystemText;
  uint64_t refreshCount_ = 0;
  std::vector<std::string> details_;
};

}  // namespace vek
