/*
 * Defines the texts as namespace-scope objects; static initialisers in other source files must not
 * count on finding them constructed, since that order is unspecified.
 */
#include "plugin_runtime/plugin_load_constants.h"

namespace vek {

const std::string kDefaultText = "default";
const std::string kGlobalText = "global";
const std::string kPublicText = "public";
const std::string kLcdsEventPrefix = "OnLcdsEvent_";
const std::vector<std::string> kPluginCommandLineOptions = {
    "--login.appId",       "--login.userId",      "--login.gameSignature", "--login.sessionKey",
    "--login.accountType", "--pelmar-plus-token", "--landing-token",
};

}  // namespace vek
