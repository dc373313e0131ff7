// wlcctl: bring-up and debugging tool for the wireless-charger driver,
// built on the public library API only.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "command_error.h"
#include "commands.h"
#include "context.h"
#include "output.h"

namespace {

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0   success\n"
    "  64  usage error: bad option, argument or input (nothing is sent)\n"
    "  70  the library could not be set up\n"
    "  n   the library's status for a failed operation, e.g.\n"
    "      1 WLC_ERR_SHORT_PACKET  2 WLC_ERR_CRC  3 WLC_ERR_INVALID  5 WLC_ERR_IO\n"
    "      6 WLC_ERR_NOT_FOUND  9 WLC_ERR_TIMEOUT  10 WLC_ERR_SEQUENCE\n"
    "      11 WLC_ERR_TLV_LENGTH  12 WLC_ERR_BUSY  13 WLC_ERR_NOT_SUPPORTED\n"
    "      (an error frame from the pad returns the pad's own code)\n";

void addGlobalOptions(CLI::App& app, wlcctl::GlobalOptions& options) {
  app.add_option("--dev-dir", options.devDir, "Driver device directory")->type_name("DIR");
  app.add_option("--psp-dir", options.pspDir, "Wireless power-supply directory (serial_number)")
      ->type_name("DIR");
  app.add_option("--batt-dir", options.battDir,
                 "Battery power-supply directory (fan_level fallback)")
      ->type_name("DIR");
  app.add_flag("-v,--verbose", options.verbose, "Library log level debug (-vv: verbose)");
  app.add_flag("-q,--quiet", options.quiet, "Library log level error (-qq: silent)");
  app.add_option("--log-level", options.logLevel, "Library log level")
      ->check(CLI::IsMember({"verbose", "debug", "info", "warn", "error", "silent"}))
      ->type_name("LEVEL");
  app.add_flag("-J,--json", options.json, "Machine-readable output, one JSON document per line");
}

}  // namespace

int main(int argc, char** argv) {
  wlcctl::Context context;
  CLI::App app{"wlcctl: talk to the wireless-charger driver through libwlcproto.", "wlcctl"};
  app.fallthrough();  // global options may also follow the subcommand
  app.require_subcommand(1);
  app.footer(kExitCodes);
  addGlobalOptions(app, context.options);

  wlcctl::addStatusCommands(app, context);
  wlcctl::addAlignmentCommand(app, context);
  wlcctl::addControlCommands(app, context);
  wlcctl::addRequestCommands(app, context);
  wlcctl::addAuthCommands(app, context);
  wlcctl::addOfflineCommands(app, context);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A misspelt command is left over as an extra argument; say so rather
    // than only that a command is missing.
    const std::vector<std::string> extra = app.remaining();
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && !extra.empty()) {
      wlcctl::printError("unknown command \"" + extra.front() + "\"");
    } else {
      wlcctl::printError(e.what());
    }
    return wlcctl::kExitUsage;
  }

  try {
    return context.action();
  } catch (const wlcctl::CommandError& e) {
    std::cout.flush();
    wlcctl::printError(e.what());
    return e.exitCode();
  } catch (const std::exception& e) {
    wlcctl::printError(e.what());
    return wlcctl::kExitSoftware;
  }
}
