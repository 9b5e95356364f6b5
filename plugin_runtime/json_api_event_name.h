// The host event name under which a resource's changes are announced: "OnJsonApiEvent" and the
// resource path's first parts, joined by "_". Resources under one prefix share one name; an
// event's uri tells them apart.
#pragma once

#include <string>

namespace vek {

// "/vek-lobby-team-builder/v1/lobby/countdown" gives
// "OnJsonApiEvent_vek-lobby-team-builder_v1_lobby": at most three parts, five when the first
// is "vek-platform-config"; empty parts are skipped; a path without parts gives
// "OnJsonApiEvent".
std::string MakeJsonApiEventName(const std::string& path);

}  // namespace vek
