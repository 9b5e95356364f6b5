/*
 * Chooses the topology once, at construction, and hands out the guarded members as copies made
 * under lock_, so a caller never holds a reference into data that the mutex protects.
 */
#include "format_log/system_info.h"

namespace vek {

SystemInfo::SystemInfo(const CpuTopologySources& sources) : topology_(ChooseCpuTopology(sources)) {}

std::string SystemInfo::processorName() const {
  std::lock_guard<std::mutex> hold(lock_);
  return processorName_;
}

std::string SystemInfo::operatingSystem() const {
  std::lock_guard<std::mutex> hold(lock_);
  return operatingSystem_;
}

uint64_t SystemInfo::refreshCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return refreshCount_;
}

std::vector<std::string> SystemInfo::details() const {
  std::lock_guard<std::mutex> hold(lock_);
  return details_;
}

}  // namespace vek
