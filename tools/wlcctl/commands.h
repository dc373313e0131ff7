// Each command family adds its subcommands to the application; a chosen
// subcommand stores its work in Context::action.
#pragma once

namespace CLI {
class App;
}

namespace wlcctl {

class Context;

void addStatusCommands(CLI::App& app, Context& context);     // status, info
void addAlignmentCommand(CLI::App& app, Context& context);   // alignment [--watch]
void addControlCommands(CLI::App& app, Context& context);    // feature, qiid, fwupdate
void addRequestCommands(CLI::App& app, Context& context);    // prop, bidi
void addAuthCommands(CLI::App& app, Context& context);       // auth start, auth send
void addOfflineCommands(CLI::App& app, Context& context);    // crc, tlv

}  // namespace wlcctl
