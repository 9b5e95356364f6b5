#include "binding/maybe_type.h"

#include <cstdio>
#include <cstdlib>

namespace vek {
namespace maybe_type_detail {

void ValueOfFailureRead(const char* failureText) {
  // Straight to standard error rather than through the log: the process ends at once.
  std::fprintf(stderr, "MaybeType::Value() read from a failure: %s\n", failureText);
  std::fflush(stderr);
  std::abort();
}

}  // namespace maybe_type_detail
}  // namespace vek
