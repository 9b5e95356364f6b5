// A log target receives the records that the log manager dispatches to it and writes them
// somewhere. The manager drives it through the table of functions it carries
// (LogTargetInterface); the target's settings (level, included and excluded groups, line
// format) are guarded by its own lock. Lock order everywhere: the manager's lock, then the
// target's.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "format_log/log_record.h"

namespace vek {

// The table through which the manager drives a target; each entry finds its target from the
// table it is called with.
struct LogTargetInterface {
  int32_t (*available)(LogTargetInterface* self);  // 1
  void (*setLevel)(LogTargetInterface* self, int32_t level);
  int32_t (*getLevel)(LogTargetInterface* self);
  void (*setGroups)(LogTargetInterface* self, uint64_t on, uint64_t off);
  uint64_t (*getIncludedGroups)(LogTargetInterface* self);
  uint64_t (*getExcludedGroups)(LogTargetInterface* self);
  const char* (*name)(LogTargetInterface* self);
  const char* (*format)(LogTargetInterface* self);
  void (*enable)(LogTargetInterface* self);   // register unless registered
  void (*disable)(LogTargetInterface* self);  // unregister
  bool (*isEnabled)(LogTargetInterface* self);
  bool (*write)(LogTargetInterface* self, const LogRecord& record);

  // The write entry of a concrete target: calls its virtual Write.
  static bool Write(LogTargetInterface* self, const LogRecord& record);
};

struct LogTargetSettings {
  int32_t level = 1;
  uint64_t enabledGroups = 0;
  uint64_t disabledGroups = 0;
  std::string format;
};

inline constexpr const char* kDefaultLogLineFormat = "#D| #L| #G| #M";

class LogTarget : public LogTargetInterface {
 public:
  LogTarget();
  LogTarget(const LogTarget&) = delete;
  LogTarget& operator=(const LogTarget&) = delete;
  // Unregisters the target if a derived class left it registered, so the manager never keeps
  // a pointer to a destroyed target. Derived targets should Detach in their own destructor,
  // before their part of the object is gone.
  virtual ~LogTarget();

  // Unregisters, with the manager's lock and then the target's held.
  virtual void Detach();
  virtual const char* Name() const;  // "LogTarget"
  // The line format; the text stays valid until the next Configure.
  virtual const char* GetFormat() const;
  // Writes one record; called by the manager with its lock held, so it must not log.
  virtual bool Write(const LogRecord& record) = 0;

  // Unregisters, sets level, groups and format, and registers again.
  void Configure(const LogTargetSettings& settings);
  // included = on without the bits of off; excluded = off.
  void SetGroups(uint64_t on, uint64_t off);
  void SetLevel(int32_t level);
  int32_t Level() const { return level_.load(std::memory_order_relaxed); }
  uint64_t IncludedGroups() const { return includedGroups_.load(std::memory_order_relaxed); }
  uint64_t ExcludedGroups() const { return excludedGroups_.load(std::memory_order_relaxed); }

  // Registers with the log manager (creating it when none exists) unless registered.
  void Register();
  // Leaves the manager's list (every occurrence); nothing when not registered.
  void Unregister();
  bool IsRegistered() const { return registered_.load(std::memory_order_acquire); }

  LogTargetInterface* Interface() { return this; }
  static LogTarget* FromInterface(LogTargetInterface* interface) {
    return static_cast<LogTarget*>(interface);
  }

 protected:
  // Concrete targets call this in their constructor so that the manager's write entry
  // reaches their Write; until then (and in the base) the entry writes nothing.
  void UseVirtualWrite() { write = &LogTargetInterface::Write; }
  void SetFormat(const std::string& format);
  std::recursive_mutex& TargetLock() const { return lock_; }

 private:
  std::atomic<bool> registered_{false};
  mutable std::recursive_mutex lock_;
  std::atomic<int32_t> level_{1};
  std::atomic<uint64_t> includedGroups_{0};
  std::atomic<uint64_t> excludedGroups_{0};
  std::string format_ = kDefaultLogLineFormat;
};

}  // namespace vek
