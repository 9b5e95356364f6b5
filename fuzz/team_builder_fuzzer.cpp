// The team builder as the service and the client drive it, with hostile game states: pushed
// "tbdGameDtoV1" states and notices, replies to the plugin's own calls, route calls and clock
// steps, in the order the input gives (team_builder_fuzz_input.h). The plugin must not crash,
// hang, leak or misbehave across the boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "fuzz/team_builder_fuzz_input.h"
#include "fuzz/team_builder_fuzz_session.h"
#include "fuzz/team_builder_seeds.h"

namespace {

// Enough for the longest flow; the rest of a longer input is ignored.
constexpr size_t kMaxSteps = 64;
// The plugin keeps a little per session (abandoned lobby ids, completed ceremonies); a fresh
// load from time to time keeps that from growing across a long run.
constexpr uint64_t kInputsPerLoad = 1000;

std::unique_ptr<vek::fuzz::TeamBuilderFuzzSession>& Session() {
  static std::unique_ptr<vek::fuzz::TeamBuilderFuzzSession> session;
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("VEK_TEAM_BUILDER_WRITE_SEEDS")) {
    std::exit(vek::fuzz::WriteSeeds(folder) ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint64_t inputs = 0;
  std::unique_ptr<vek::fuzz::TeamBuilderFuzzSession>& session = Session();
  if (inputs++ % kInputsPerLoad == 0) {
    session.reset();  // shuts the plugin down and checks the host's faults
    session = std::make_unique<vek::fuzz::TeamBuilderFuzzSession>();
  }
  session->Reset();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  session->Play(vek::fuzz::SplitFuzzInput(input, kMaxSteps));
  return 0;
}
