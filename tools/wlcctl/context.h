// What every command shares: the global options and the one-time set-up of
// the library for the commands that talk to the driver.
#pragma once

#include <functional>
#include <string>

namespace wlcctl {

struct GlobalOptions {
  std::string devDir;   // --dev-dir: the driver's device directory
  std::string pspDir;   // --psp-dir: the wireless power-supply directory
  std::string battDir;  // --batt-dir: the battery power-supply directory
  int verbose = 0;      // -v count
  int quiet = 0;        // -q count
  std::string logLevel; // --log-level, overrides -v/-q
  bool json = false;    // -J/--json
};

class Context {
 public:
  GlobalOptions options;

  // The command picked on the command line; runs after parsing and returns
  // the exit code.
  std::function<int()> action;

  // Exports the directory and log-level settings to the environment, where
  // the library reads them, and calls initWlcProto(). Throws CommandError
  // when the options conflict or the library cannot be set up. Commands call
  // it after validating their input, so bad input never reaches the driver.
  void setUpLibrary() const;
};

}  // namespace wlcctl
