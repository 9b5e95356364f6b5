/*
 * Keeps one log manager for the process, reached through an atomic pointer, and offers its
 * operations as a table of functions. A line enters through Write, which tests it against the
 * manager's own filters, formats it on the stack and then, under the manager's lock, hands it to
 * each listed target that accepts it. Settings and the target list are changed under the same lock
 * through LogManagerLock. Creation and destruction are serialised by a separate mutex, which is
 * taken before the manager's lock.
 */
#include "format_log/log_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "format_log/allocator_hooks.h"
#include "format_log/log_group_tags.h"
#include "format_log/log_line.h"
#include "format_log/plugin_log.h"
#include "platform/executable_path.h"

namespace vek {
namespace {

std::atomic<LogManager*> gManager{nullptr};
// Counts references only, not whether a manager exists: one created by a logged line lives with a
// count of 0 until a later AddRef and Release pair brings the count back to 0.
std::atomic<uint32_t> gReferences{0};
// Serialises creation and destruction only; logging never takes it.
constinit std::mutex gLifetimeMutex;

const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  return name;
}

// Destroys the manager; the caller holds gLifetimeMutex.
void DestroyLogManager(LogManager* manager) {
  {
    std::lock_guard<std::recursive_mutex> hold(manager->lock);
    // Disabling a target removes all its entries, so the list can shrink by more than one. With A,
    // B, A, the step i = 3 leaves only B, i = 2 is skipped by the check below, and i = 1 disables
    // B.
    for (size_t i = manager->targets.size(); i > 0; --i) {
      if (i > manager->targets.size()) continue;
      LogTargetInterface* target = manager->targets[i - 1];
      target->disable(target);
    }
    // Drops entries that disable left behind, such as a target put in by AddTarget, whose own
    // registered flag was never set.
    manager->targets.clear();
  }
  // Forgotten first, so that the console targets' own unregistering finds no manager.
  gManager.store(nullptr, std::memory_order_release);
  // The manager's lock was released at the end of the block above, because a mutex must not be
  // destroyed while held. The destructor is called by hand since the object was built in hooked
  // memory.
  manager->~LogManager();
  HookedFree(manager);
}

int32_t Available() {
  return 1;
}

void AddRef() {
  if (gReferences.fetch_add(1, std::memory_order_acq_rel) == 0) EnsureLogManager();
}

void Release() {
  uint32_t count = gReferences.load(std::memory_order_acquire);
  // A failed exchange reloads count, so the zero test runs again and the counter cannot wrap below
  // 0. Only the caller that moves it from 1 to 0 goes on to destroy.
  do {
    if (count == 0) return;  // a release without a reference changes nothing
  } while (!gReferences.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
  if (count != 1) return;
  std::lock_guard<std::mutex> lifetime(gLifetimeMutex);
  // A reference taken meanwhile keeps the manager.
  if (gReferences.load(std::memory_order_acquire) != 0) return;
  LogManager* manager = gManager.load(std::memory_order_acquire);
  if (manager != nullptr) DestroyLogManager(manager);
}

// Without a manager the value is dropped, not remembered; a manager created later starts with its
// default threshold of 1, which is also what GetLevel reports meanwhile.
void SetLevel(int32_t threshold) {
  LogManagerLock hold;
  if (hold.manager() != nullptr) hold.manager()->threshold.store(threshold);
}

int32_t GetLevel() {
  LogManagerLock hold;
  return hold.manager() != nullptr ? hold.manager()->threshold.load() : 1;
}

void SetGroupMask(uint64_t excludedGroups) {
  LogManagerLock hold;
  if (hold.manager() != nullptr) hold.manager()->excludedGroups.store(excludedGroups);
}

uint64_t GetGroupMask() {
  LogManagerLock hold;
  return hold.manager() != nullptr ? hold.manager()->excludedGroups.load() : kLogGroupXtr;
}

void Disable() {
  LogManagerLock hold;
  if (hold.manager() != nullptr) hold.manager()->disabled.store(true);
}

void Enable() {
  LogManagerLock hold;
  if (hold.manager() != nullptr) hold.manager()->disabled.store(false);
}

void SetFlag() {
  LogManagerLock hold;
  if (hold.manager() != nullptr) hold.manager()->flag = true;
}

void ClearFlag() {
  LogManagerLock hold;
  if (hold.manager() != nullptr) hold.manager()->flag = false;
}

void AddTarget(LogTargetInterface* target) {
  LogManagerLock hold;
  if (hold.manager() != nullptr && target != nullptr) hold.manager()->targets.push_back(target);
}

void RemoveTarget(LogTargetInterface* target) {
  LogManagerLock hold;
  if (hold.manager() == nullptr) return;
  std::vector<LogTargetInterface*>& targets = hold.manager()->targets;
  targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
}

LogTargetInterface* FindTarget(const char* name) {
  LogManagerLock hold;
  if (hold.manager() == nullptr || name == nullptr) return nullptr;
  for (LogTargetInterface* target : hold.manager()->targets) {
    const char* targetName = target->name(target);
    if (targetName != nullptr && strcmp(targetName, name) == 0) return target;
  }
  return nullptr;
}

LogTargetInterface* StdOutTarget() {
  // The target is a member of the manager, so the pointer is valid only as long as the manager
  // lives.
  LogManager* manager = CurrentLogManager();
  return manager != nullptr ? manager->stdOutTarget.Interface() : nullptr;
}

LogTargetInterface* StdErrTarget() {
  LogManager* manager = CurrentLogManager();
  return manager != nullptr ? manager->stdErrTarget.Interface() : nullptr;
}

LogTargetInterface* DebuggerTarget() {
  LogManager* manager = CurrentLogManager();
  return manager != nullptr ? manager->debuggerTarget.Interface() : nullptr;
}

// An excluded group outweighs an included one, and an included mask of 0 admits every group. For
// groups 0x3, included 0x1 accepts the line, but excluded 0x2 rejects it.
bool Accepts(LogTargetInterface* target, int32_t level, uint64_t groups) {
  if (level < target->getLevel(target)) return false;
  if (groups == 0) return true;  // a line without groups is never excluded by group
  if ((groups & target->getExcludedGroups(target)) != 0) return false;
  const uint64_t included = target->getIncludedGroups(target);
  return included == 0 || (included & groups) != 0;
}

void Write(int32_t level, uint64_t groups, const char* format, va_list args) {
  LogManager* manager = gManager.load(std::memory_order_acquire);
  if (manager == nullptr) {
    manager = EnsureLogManager();
    if (manager == nullptr) return;
  }
  // These tests need no lock and come before formatting, so a filtered line costs little.
  if (manager->disabled.load(std::memory_order_relaxed)) return;
  if (level < manager->threshold.load(std::memory_order_relaxed)) return;
  if ((groups & manager->excludedGroups.load(std::memory_order_relaxed)) != 0) return;

  char message[kLogLineSize];
  message[0] = '\0';
  if (format != nullptr && vsnprintf(message, sizeof message, format, args) < 0) {
    message[0] = '\0';
  }
  LogRecord record{};
  LogLocalTime(record.time);
  record.level = level;
  record.groups = groups;
  // Points at this call's stack buffer, so a target that keeps the text beyond its write must copy
  // it.
  record.message = message;

  std::lock_guard<std::recursive_mutex> hold(manager->lock);
  // Counts lines that passed the manager's filters, even if no target accepts them.
  if (level == kLogLevelWarn) ++manager->warningCount;
  if (level == kLogLevelError) ++manager->errorCount;
  // By index: a target may leave the list while it writes.
  for (size_t i = 0; i < manager->targets.size(); ++i) {
    LogTargetInterface* target = manager->targets[i];
    if (Accepts(target, level, groups)) target->write(target, record);
  }
}

// The entries are matched to LogApi by position. Swapping two with the same signature, such as
// Disable and Enable, would still compile.
constexpr LogApi kLogApi = {
    &Available,
    &AddRef,
    &Release,
    &SetLevel,
    &GetLevel,
    &SetGroupMask,
    &GetGroupMask,
    &Disable,
    &Enable,
    &SetFlag,
    &ClearFlag,
    &AddTarget,
    &RemoveTarget,
    &FindTarget,
    &StdOutTarget,
    &StdErrTarget,
    &DebuggerTarget,
    &LogGroupMaskFromTag,
    &FormatLogGroups,
    &FormatLogLine,
    &LogLevelName,
    &LogModuleName,
    &LogLocalTime,
    &FormatLogTimestamp,
    &FormatLogFileTimestamp,
    &Write,
};

}  // namespace

const LogApi* GetLogApi() {
  return &kLogApi;
}

LogManager* EnsureLogManager() {
  LogManager* existing = gManager.load(std::memory_order_acquire);
  if (existing != nullptr) return existing;
  std::lock_guard<std::mutex> lifetime(gLifetimeMutex);
  // Another thread may have created the manager while this one waited for the mutex.
  existing = gManager.load(std::memory_order_acquire);
  if (existing != nullptr) return existing;

  void* memory = HookedMalloc(sizeof(LogManager));
  if (memory == nullptr) return nullptr;
  LogManager* manager = new (memory) LogManager();
  {
    std::lock_guard<std::recursive_mutex> hold(manager->lock);
    if (platform::ReadExecutablePath(manager->executablePath, sizeof manager->executablePath) > 0) {
      manager->fileName = FileNameOf(manager->executablePath);
    }
  }
  // Must come before the registrations: Register calls EnsureLogManager, which would otherwise try
  // to take gLifetimeMutex again on this thread and deadlock.
  gManager.store(manager, std::memory_order_release);
  manager->stdErrTarget.Register();
  manager->debuggerTarget.Register();
  return manager;
}

LogManager* CurrentLogManager() {
  return gManager.load(std::memory_order_acquire);
}

uint32_t LogReferenceCount() {
  return gReferences.load(std::memory_order_acquire);
}

LogManagerLock::LogManagerLock() : manager_(gManager.load(std::memory_order_acquire)) {
  if (manager_ != nullptr) manager_->lock.lock();
}

LogManagerLock::~LogManagerLock() {
  if (manager_ != nullptr) manager_->lock.unlock();
}

void PluginLog(int32_t level, uint32_t groupsLow, uint32_t groupsHigh, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The high half is widened before the shift so that no bits are lost: high 1 and low 4 give
  // 0x100000004.
  Write(level, static_cast<uint64_t>(groupsHigh) << 32 | groupsLow, format, args);
  va_end(args);
}

}  // namespace vek
