// Test helpers for log output: a log target that records what it receives, a capture of the
// debugger console, and a fixture that gives each test a fresh log manager.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "format_log/log_manager.h"
#include "format_log/log_target.h"
#include "platform/debugger_console.h"

namespace vek::testing_support {

struct RecordedLine {
  int32_t level;
  uint64_t groups;
  std::string message;
};

// Records every record it receives; its own name, level 0 and no group filter by default once
// configured through ConfigureAll.
class RecordingLogTarget : public LogTarget {
 public:
  explicit RecordingLogTarget(std::string name = "RecordingLogTarget") : name_(std::move(name)) {
    UseVirtualWrite();
  }
  ~RecordingLogTarget() override { Detach(); }

  const char* Name() const override { return name_.c_str(); }
  bool Write(const LogRecord& record) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back({record.level, record.groups, record.message});
    return true;
  }

  // Registers with level 0, every group and the default line format.
  void ConfigureAll() { Configure({0, 0, 0, kDefaultLogLineFormat}); }

  std::vector<RecordedLine> Lines() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const RecordedLine& line : Lines()) messages.push_back(line.message);
    return messages;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }

 private:
  std::string name_;
  mutable std::mutex mutex_;
  std::vector<RecordedLine> lines_;
};

// Collects the debugger console's text while it lives.
class DebuggerConsoleCapture {
 public:
  DebuggerConsoleCapture() {
    previous_ = platform::SetDebuggerConsoleSink(&Sink, this, &previousUser_);
  }
  ~DebuggerConsoleCapture() { platform::SetDebuggerConsoleSink(previous_, previousUser_); }
  DebuggerConsoleCapture(const DebuggerConsoleCapture&) = delete;
  DebuggerConsoleCapture& operator=(const DebuggerConsoleCapture&) = delete;

  std::string Text() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return text_;
  }

 private:
  static void Sink(const char* text, void* user) {
    auto* capture = static_cast<DebuggerConsoleCapture*>(user);
    std::lock_guard<std::mutex> hold(capture->mutex_);
    capture->text_ += text;
  }

  platform::DebuggerConsoleSink previous_ = nullptr;
  void* previousUser_ = nullptr;
  mutable std::mutex mutex_;
  std::string text_;
};

// Each test starts with a new log manager in its initial configuration, holding one
// reference, and releases it at the end.
class FreshLogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A manager created by an earlier line has no reference: take and drop one to end it.
    GetLogApi()->AddRef();
    GetLogApi()->Release();
    GetLogApi()->AddRef();
  }
  void TearDown() override { GetLogApi()->Release(); }

  // Unregisters the standard-error and debugger-console targets, so a test's lines stay off
  // the console.
  static void SilenceConsoleTargets() {
    for (LogTargetInterface* target :
         {GetLogApi()->StdErrTarget(), GetLogApi()->DebuggerTarget()}) {
      if (target != nullptr) target->disable(target);
    }
  }
};

}  // namespace vek::testing_support
