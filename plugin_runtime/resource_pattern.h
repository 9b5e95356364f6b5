// The match of an observed path pattern against a resource's uri: every character but '*'
// stands for itself; '*' takes one or more characters up to the next '/' or the end of the uri
// and never gives any back. So /a/* matches /a/b but neither /a/ nor /a/b/c.
#pragma once

#include <string_view>

namespace vek {

// Linear in the two lengths; uses no recursion.
bool ResourcePatternMatches(std::string_view pattern, std::string_view uri);

}  // namespace vek
