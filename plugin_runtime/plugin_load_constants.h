// Texts the framework builds when the library loads and keeps until exit although nothing in
// this plugin reads them: four names and the command-line options a host may pass to a plugin.
#pragma once

#include <string>
#include <vector>

namespace vek {

extern const std::string kDefaultText;                            // "default"
extern const std::string kGlobalText;                             // "global"
extern const std::string kPublicText;                             // "public"
extern const std::string kLcdsEventPrefix;                        // "OnLcdsEvent_"
extern const std::vector<std::string> kPluginCommandLineOptions;  // seven "--" names

}  // namespace vek
