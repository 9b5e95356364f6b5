/*
 * Joins the function table that the manager calls to the C++ target object behind it. Each table
 * entry that needs the target casts the table pointer back to LogTarget and forwards to a method,
 * so virtual overrides still apply. Register and Unregister keep the target's own flag in step
 * with its place in the manager's list, holding the manager's lock and then the target's. Both
 * locks are recursive, which lets methods that hold them call one another.
 */
#include "format_log/log_target.h"

#include <algorithm>

#include "format_log/log_manager.h"

namespace vek {
namespace {

int32_t AvailableEntry(LogTargetInterface*) {
  return 1;
}
void SetLevelEntry(LogTargetInterface* self, int32_t level) {
  LogTarget::FromInterface(self)->SetLevel(level);
}
int32_t GetLevelEntry(LogTargetInterface* self) {
  return LogTarget::FromInterface(self)->Level();
}
void SetGroupsEntry(LogTargetInterface* self, uint64_t on, uint64_t off) {
  LogTarget::FromInterface(self)->SetGroups(on, off);
}
uint64_t GetIncludedGroupsEntry(LogTargetInterface* self) {
  return LogTarget::FromInterface(self)->IncludedGroups();
}
uint64_t GetExcludedGroupsEntry(LogTargetInterface* self) {
  return LogTarget::FromInterface(self)->ExcludedGroups();
}
const char* NameEntry(LogTargetInterface* self) {
  return LogTarget::FromInterface(self)->Name();
}
const char* FormatEntry(LogTargetInterface* self) {
  return LogTarget::FromInterface(self)->GetFormat();
}
void EnableEntry(LogTargetInterface* self) {
  LogTarget::FromInterface(self)->Register();
}
void DisableEntry(LogTargetInterface* self) {
  LogTarget::FromInterface(self)->Unregister();
}
bool IsEnabledEntry(LogTargetInterface* self) {
  return LogTarget::FromInterface(self)->IsRegistered();
}
// Stands in until a concrete target installs its own write entry, so a record arriving during
// construction does not reach the pure virtual Write.
bool BaseWriteEntry(LogTargetInterface*, const LogRecord&) {
  return false;
}

}  // namespace

bool LogTargetInterface::Write(LogTargetInterface* self, const LogRecord& record) {
  return LogTarget::FromInterface(self)->Write(record);
}

LogTarget::LogTarget()
    : LogTargetInterface{&AvailableEntry,
                         &SetLevelEntry,
                         &GetLevelEntry,
                         &SetGroupsEntry,
                         &GetIncludedGroupsEntry,
                         &GetExcludedGroupsEntry,
                         &NameEntry,
                         &FormatEntry,
                         &EnableEntry,
                         &DisableEntry,
                         &IsEnabledEntry,
                         &BaseWriteEntry} {}

// Calls Unregister directly, as the derived part is already gone here. After an earlier Detach it
// finds the flag clear and does nothing.
LogTarget::~LogTarget() {
  Unregister();
}

void LogTarget::Detach() {
  LogManagerLock managerLock;
  std::lock_guard<std::recursive_mutex> targetLock(lock_);
  Unregister();
}

const char* LogTarget::Name() const {
  return "LogTarget";
}

const char* LogTarget::GetFormat() const {
  return format_.c_str();
}

void LogTarget::Configure(const LogTargetSettings& settings) {
  // Comes before the lock below, which would hold nothing if no manager existed yet.
  EnsureLogManager();
  LogManagerLock managerLock;
  std::lock_guard<std::recursive_mutex> targetLock(lock_);
  // Dispatch needs the manager's lock, so no record arrives while the settings are half changed.
  // Registering again moves the target to the end of the list: A, B, C becomes B, C, A when A is
  // configured.
  Unregister();
  SetLevel(settings.level);
  SetGroups(settings.enabledGroups, settings.disabledGroups);
  format_ = settings.format;
  Register();
}

void LogTarget::SetGroups(uint64_t on, uint64_t off) {
  std::lock_guard<std::recursive_mutex> targetLock(lock_);
  // With on 0x7 and off 0x4, included becomes 0x3. If off covers all of on, included becomes 0,
  // which the manager reads as every group not excluded.
  includedGroups_.store(on & ~off, std::memory_order_relaxed);
  excludedGroups_.store(off, std::memory_order_relaxed);
}

void LogTarget::SetLevel(int32_t level) {
  std::lock_guard<std::recursive_mutex> targetLock(lock_);
  level_.store(level, std::memory_order_relaxed);
}

void LogTarget::SetFormat(const std::string& format) {
  // Keeps the manager from dispatching to this target while the text is replaced; pointers from an
  // earlier GetFormat may become invalid.
  LogManagerLock managerLock;
  std::lock_guard<std::recursive_mutex> targetLock(lock_);
  format_ = format;
}

void LogTarget::Register() {
  EnsureLogManager();
  LogManagerLock managerLock;
  LogManager* manager = managerLock.manager();
  if (manager == nullptr) return;
  std::lock_guard<std::recursive_mutex> targetLock(lock_);
  // The flag keeps repeated calls from listing the target twice, which would write each line
  // twice.
  if (registered_.load(std::memory_order_acquire)) return;
  manager->targets.push_back(Interface());
  registered_.store(true, std::memory_order_release);
}

void LogTarget::Unregister() {
  LogManagerLock managerLock;
  LogManager* manager = managerLock.manager();
  std::lock_guard<std::recursive_mutex> targetLock(lock_);
  if (!registered_.load(std::memory_order_acquire)) return;
  // Cleared even when no manager exists, so that a later Register can enter the target into a new
  // manager's list.
  registered_.store(false, std::memory_order_release);
  if (manager == nullptr) return;
  std::vector<LogTargetInterface*>& targets = manager->targets;
  targets.erase(std::remove(targets.begin(), targets.end(), Interface()), targets.end());
}

}  // namespace vek
