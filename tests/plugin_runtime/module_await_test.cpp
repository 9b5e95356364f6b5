// A module's Await: its yields give the entry lock away completely, so that another host
// thread can enter the module and deliver the reply while a handler waits, and take it back at
// the depth the handler held.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "plugin_runtime/app_module.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/service_proxy_requests.h"

namespace vek {
namespace {

using ::testing::ElementsAre;

// The host's forwards of a module whose host delivers the value from another thread on the
// second yield; that thread must be able to enter the module.
class YieldingModule : public AppModule {
 public:
  int32_t HostYield() override {
    heldDuringYield.push_back(entryLock->HeldByThisThread());
    if (++yields == 2) {
      std::thread deliverer([this] {
        ModuleEntryGuard entered(entryLock);  // would block for ever if the waiter kept it
        promise.set_value(BindingProperty());
      });
      deliverer.join();
    }
    return 0;
  }
  int32_t HostBeginWait(const std::string& description, uint32_t) override {
    waits.push_back("begin " + description);
    return 0;
  }
  int32_t HostEndWait() override {
    waits.push_back("end");
    return 0;
  }

  std::promise<MaybeType<Failure, BindingProperty>> promise;
  int yields = 0;
  std::vector<bool> heldDuringYield;
  std::vector<std::string> waits;
};

TEST(ModuleAwait, YieldsReleaseTheEntryLockAndTakeItBackAtTheSameDepth) {
  YieldingModule module;
  ModuleEntryGuard outer(module.entryLock);
  ModuleEntryGuard inner(module.entryLock);  // a nested entry: depth 2
  std::future<MaybeType<Failure, BindingProperty>> future = module.promise.get_future();

  const MaybeType<Failure, BindingProperty> result = module.Await(future);

  EXPECT_TRUE(result.HasValue());
  EXPECT_THAT(module.heldDuringYield, ElementsAre(false, false));
  EXPECT_THAT(module.waits, ElementsAre("begin " + AwaitDescription<BindingProperty>(), "end"));
  EXPECT_TRUE(module.entryLock->HeldByThisThread());
  EXPECT_EQ(module.entryLock->ReleaseCompletely(), 2u);
  module.entryLock->Retake(2);
}

}  // namespace
}  // namespace vek
