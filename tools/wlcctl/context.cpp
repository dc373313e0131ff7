#include "context.h"

#include <cstdlib>

#include "command_error.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

// The library reads its directory settings and its log level from these.
constexpr const char* kDevDirVar = "VENDOR_VELTRA_WLC_DEV_DIR";
constexpr const char* kPspDirVar = "VENDOR_VELTRA_WLC_PSP_DIR";
constexpr const char* kBattDirVar = "VENDOR_VELTRA_BATT_PSP_DIR";
constexpr const char* kLogLevelVar = "WLCPROTO_LOG_LEVEL";

// A system property holds at most this many characters; a longer directory
// would be cut silently, so it is refused.
constexpr size_t kMaxPropertyValue = 91;

void checkDirectory(const char* option, const std::string& value) {
  if (value.size() > kMaxPropertyValue) {
    throw UsageError(std::string(option) + " is longer than " +
                     std::to_string(kMaxPropertyValue) + " characters");
  }
}

void exportIfGiven(const char* variable, const std::string& value) {
  if (!value.empty()) setenv(variable, value.c_str(), 1);
}

// -v: debug, -vv: verbose; -q: error, -qq: silent. Without any of them the
// environment's WLCPROTO_LOG_LEVEL (or the library's default) stays.
std::string logLevelFor(const GlobalOptions& options) {
  if (!options.logLevel.empty()) return options.logLevel;
  if (options.verbose > 0 && options.quiet > 0) {
    throw UsageError("-v and -q cannot be combined");
  }
  if (options.verbose == 1) return "debug";
  if (options.verbose > 1) return "verbose";
  if (options.quiet == 1) return "error";
  if (options.quiet > 1) return "silent";
  return "";
}

}  // namespace

void Context::setUpLibrary() const {
  const std::string level = logLevelFor(options);
  checkDirectory("--dev-dir", options.devDir);
  checkDirectory("--psp-dir", options.pspDir);
  checkDirectory("--batt-dir", options.battDir);
  exportIfGiven(kDevDirVar, options.devDir);
  exportIfGiven(kPspDirVar, options.pspDir);
  exportIfGiven(kBattDirVar, options.battDir);
  exportIfGiven(kLogLevelVar, level);
  const int32_t result = initWlcProto();
  if (result != 0) {
    throw CommandError(kExitSoftware, "cannot set up the library (initWlcProto returned " +
                                          std::to_string(result) + ")");
  }
}

}  // namespace wlcctl
