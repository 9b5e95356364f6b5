// Whether a local API answer holds what a session script expects of it: an expected object
// asks for at least its members (each matching, others may follow), an array for the same
// elements in order, a number for the same value whatever its kind, texts and flags for equal
// ones; an expected text against an error answer asks for a part of the error's message.
#pragma once

#include <string>

#include "host/dev_request.h"
#include "host/dev_value.h"

namespace vek {

// Empty when the answer matches; else what differs first, as "members[1].id is 2001, not 2002".
std::string AnswerMismatch(const DevResponse& response, const DevValue& expected);

}  // namespace vek
