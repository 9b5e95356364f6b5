// Reads a service-proxy event's host value straight into PluginServiceProxyResponse, without
// building a binding value of the whole record first (its payload text is often large).
#pragma once

#include "plugin_runtime/host_records.h"
#include "plugin_runtime/plugin_manager_types.h"

namespace vek {

// What reading source as a binding value and converting that to the record gives: false for a
// value HostValueToProperty refuses, for anything but a map, and for a field that is neither
// nil nor a string. The last entry of a key counts; a nil one leaves its field empty; texts end
// at their first zero byte. out may be partly filled when false.
bool ReadServiceProxyResponse(const HostValue& source, PluginServiceProxyResponse& out);

}  // namespace vek
