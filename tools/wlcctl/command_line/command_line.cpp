// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The whole command line is defined here, in the one file that includes the
// (heavy, header-only) argument parser; the commands live in cmd_*.cpp.
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>

#include "commands/commands.h"
#include "context/command_error.h"
#include "context/context.h"
#include "memory_limit.h"
#include "output/output.h"
#include "tool_version.h"

namespace {

using wlcctl::Context;

// Defines the wlcctl command line and runs the command chosen on it. parseCommandLine() builds a
// parser bound to a heap object that holds the context and the argument structs, and the parse
// fills these and stores one action without running it. runCommand() later calls that action and
// turns exceptions into a message and an exit code. The actions refer to the parser and the
// arguments, so the parsed object must stay alive until its command has run.
constexpr const char *kExitCodes =
    "Exit codes:\n"
    "  0   success\n"
    "  64  usage error: bad option, argument or input (nothing is sent)\n"
    "  66  a file named with @FILE or a session file cannot be read\n"
    "  70  the library could not be set up\n"
    "  74  the output could not all be written (a full disk, a closed stdout or\n"
    "      pipe); it says so on stderr, whatever else the command returned\n"
    "  75  another wlcctl holds the device (see --wait-lock)\n"
    "  n   the library's status for a failed operation, e.g.\n"
    "      1 WLC_ERR_SHORT_PACKET  2 WLC_ERR_CRC  3 WLC_ERR_INVALID  5 WLC_ERR_IO\n"
    "      6 WLC_ERR_NOT_FOUND  9 WLC_ERR_TIMEOUT  10 WLC_ERR_SEQUENCE\n"
    "      11 WLC_ERR_TLV_LENGTH  12 WLC_ERR_BUSY  13 WLC_ERR_NOT_SUPPORTED\n"
    "      (an error frame from the pad returns the pad's own code)\n"
    "\n"
    "Requests, authentication and writes take an exclusive lock on the device\n"
    "directory for the whole run, so two wlcctl never interleave their exchanges.\n"
    "The library itself serialises nothing across processes: stop the charging\n"
    "service (or pause its requests) before sending requests on a device it uses,\n"
    "e.g. `adb shell stop <service>`, and start it again afterwards.\n";

// conformance has codes of its own, as kselftest: a failed test is 1 whatever
// the library would have returned.
constexpr const char *kConformanceExitCodes =
    "Exit codes:\n"
    "  0   every test passed (or was skipped, at least one passed)\n"
    "  1   a test failed or timed out\n"
    "  4   every test was skipped (e.g. no driver found)\n"
    "  64  usage error: bad option or argument (nothing is run)\n"
    "  73  the --junit file cannot be written\n"
    "  74  the output could not all be written\n"
    "  75  another wlcctl holds the device (--active; see --wait-lock)\n"
    "Stopped by SIGINT, SIGTERM or SIGHUP, --active resets the channel and\n"
    "writes stream back, then ends by the signal (130, 143, 129).\n"
    "\n"
    "--active takes an exclusive lock on the device directory, so no other\n"
    "wlcctl interleaves its exchanges; the charging service takes none: stop it\n"
    "first (e.g. `adb shell stop <service>`) and start it again afterwards.\n";

// Everything the command line fills in; it outlives the parse.
struct Arguments {
    wlcctl::InfoArgs info;
    wlcctl::AlignmentArgs alignment;
    // get and set share one struct type but have an instance each; get binds only the id and
    // leaves the value as it was built.
    wlcctl::FeatureArgs featureGet;
    wlcctl::FeatureArgs featureSet;
    wlcctl::QiIdArgs qiid;
    wlcctl::FwUpdateArgs fwupdate;
    // One instance per command, because addRequestOptions() binds the parser's options to the
    // fields of the struct it is given.
    wlcctl::RequestArgs prop;
    wlcctl::RequestArgs bidi;
    wlcctl::AuthSendArgs authSend;
    wlcctl::CrcArgs crc;
    wlcctl::TlvArgs tlv;
    wlcctl::SessionArgs session;
    wlcctl::ConformanceArgs conformance;
};

// A parsed command with what its action refers to: the parser (options
// are read when the command runs) and the argument structs.
struct ParsedCommandLine : wlcctl::ParsedCommand {
    // The parser keeps pointers to the fields of args and of the context, and the actions hold
    // references to them. The object is therefore created on the heap and handed on by pointer; a
    // copied or moved one would leave these pointing at the old place.
    CLI::App app{"wlcctl: talk to the wireless-charger driver through libwlcproto.", "wlcctl"};
    Arguments args;
};

// Makes @p command run @p run when it is the one chosen.
template <typename Run>
void onChosen(CLI::App *command, Context &context, Run run) {
    // The parser calls this callback while it parses, if the command was given. It only stores
    // run, so parsing a line has no effect on the device. run is copied into the action, but what
    // it captured by reference must still exist when the action is called.
    command->callback([&context, run] { context.action = run; });
}

// Binds the options that belong to no single command. They write straight into the context's
// options, so each action sees them through its context. They are declared on the top-level parser
// and can also stand after a subcommand, because parseCommandLine() turns on fallthrough.
void addGlobalOptions(CLI::App &app, wlcctl::GlobalOptions &options) {
    app.add_option("--dev-dir", options.devDir, "Driver device directory")->type_name("DIR");
    app.add_option("--psp-dir", options.pspDir, "Wireless power-supply directory (serial_number)")
        ->type_name("DIR");
    app.add_option("--batt-dir", options.battDir, "Battery power-supply directory (fan_level fallback)")
        ->type_name("DIR");
    app.add_flag("-v,--verbose", options.verbose, "Library log level debug (-vv: verbose)");
    app.add_flag("-q,--quiet", options.quiet, "Library log level error (-qq: silent)");
    app.add_option("--log-level", options.logLevel, "Library log level")
        ->check(CLI::IsMember({"verbose", "debug", "info", "warn", "error", "silent"}))
        ->type_name("LEVEL");
    app.add_flag("-J,--json", options.json, "Machine-readable output, one JSON document per line");
    app.add_option("--wait-lock", options.waitLock,
                   "Wait up to SECONDS (default 5, 0: do not wait) for another wlcctl to "
                   "release the device, then exit 75")
        ->type_name("SECONDS");
}

void addStatusCommands(CLI::App &app, Context &context, Arguments &args) {
    CLI::App *status =
        app.add_subcommand("status",
                           "Show presence, serial, manufacturer code, alignment, fan level and the "
                           "five info values; a failed read shows its status. Exits with the "
                           "status of the presence read.");
    onChosen(status, context, [&context] { return wlcctl::runStatus(context); });

    CLI::App *info =
        app.add_subcommand("info",
                           "Show the capability values (qispec, compatibility, maxpower, negopower, "
                           "txlimitreason), or the one NAME or index given.");
    // Not required: without a NAME the text stays empty, and the command shows all the values.
    info->add_option("NAME", args.info.which,
                     "qispec, compatibility, maxpower, negopower, txlimitreason or an index");
    onChosen(info, context, [&context, &args] { return wlcctl::runInfo(context, args.info); });
}

void addAlignmentCommand(CLI::App &app, Context &context, Arguments &args) {
    CLI::App *alignment =
        app.add_subcommand("alignment",
                           "Show how the phone lies on the pad: state (dots, m2c, ok, none), "
                           "percentage or X-Y offsets. With --watch, re-read every INTERVAL "
                           "seconds (default 1) and print only changes, each with the time of day, "
                           "until SIGINT or SIGTERM.");
    CLI::Option *watch = alignment
                             ->add_option("--watch", args.alignment.interval,
                                          "Re-read every INTERVAL seconds (0.01 to 3600, default 1)")
                             ->expected(0, 1)
                             ->type_name("[INTERVAL]");
    alignment->add_option("--count", args.alignment.count, "With --watch: stop after N changes")
        ->type_name("N")
        ->needs(watch);
    onChosen(alignment, context, [&context, &args, watch] {
        // Read when the action runs, through a pointer to an option that the parser owns. This is
        // one reason the parser has to live as long as the action.
        args.alignment.watch = watch->count() > 0;
        return wlcctl::runAlignment(context, args.alignment);
    });
}

void addControlCommands(CLI::App &app, Context &context, Arguments &args) {
    CLI::App *feature = app.add_subcommand("feature", "Read or write a feature value.");
    // Exactly one of get and set must follow. "wlcctl feature" alone fails in the parser, and no
    // action is stored for it.
    feature->require_subcommand(1);

    CLI::App *get =
        feature->add_subcommand("get", "Show the value of feature ID (0 when the driver does not list it).");
    get->add_option("ID", args.featureGet.id, "Feature id (decimal or 0x hex)")->required();
    onChosen(get, context, [&context, &args] { return wlcctl::runFeatureGet(context, args.featureGet); });

    CLI::App *set =
        feature->add_subcommand("set", "Give feature ID the value VALUE (needs a charger present).");
    set->add_option("ID", args.featureSet.id, "Feature id (decimal or 0x hex)")->required();
    set->add_option("VALUE", args.featureSet.value, "Feature value (decimal or 0x hex)")->required();
    onChosen(set, context, [&context, &args] { return wlcctl::runFeatureSet(context, args.featureSet); });

    CLI::App *qiid = app.add_subcommand("qiid", "Write the Qi ID (0 to 65535).");
    qiid->add_option("ID", args.qiid.id, "Qi ID (decimal or 0x hex)")->required();
    onChosen(qiid, context, [&context, &args] { return wlcctl::runQiId(context, args.qiid); });

    CLI::App *fw =
        app.add_subcommand("fwupdate",
                           "Write firmware-update parameters: byte values B1..B6 (0 to 255) and word "
                           "values W1 W2 (short form) or W1..W6 with --long (signed 32-bit).");
    fw->add_flag("--long", args.fwupdate.longForm, "Long form: all six word values");
    // All numbers go into one list, as their count depends on --long: 6 bytes and 2 words make 8
    // in the short form, 6 bytes and 6 words make 12 in the long one. No count is set on the
    // option here.
    fw->add_option("NUMBERS", args.fwupdate.numbers, "B1 B2 B3 B4 B5 B6 W1 W2 [W3 W4 W5 W6]")->required();
    onChosen(fw, context, [&context, &args] { return wlcctl::runFwUpdate(context, args.fwupdate); });
}

// Declares what prop and bidi have in common, so that both read their arguments alike. The options
// bind to @p request, which must outlive the parser's use of it.
void addRequestOptions(CLI::App *command, wlcctl::RequestArgs &request, bool withTimeout) {
    command->add_option("TYPE", request.type, "Frame type, 0 to 31")->required();
    command
        ->add_option("PAYLOAD", request.payload,
                     "Payload as hex digits, or @FILE / @- for raw bytes; at most 125 bytes")
        ->required();
    // bidi passes false, as its waits are fixed. Its --timeout is then an unknown option, and
    // request.timeout stays empty.
    if (withTimeout) {
        command
            ->add_option("--timeout", request.timeout,
                         "Wait for the answer, ms (default 5000; negative: no limit)")
            ->type_name("MS");
    }
    command->add_flag("--tlv", request.tlv, "Decode the answer payload's TLV items");
    CLI::Option *repeat = command
                              ->add_option("--repeat", request.repeat,
                                           "Send the request N times in this process (one answer line each; "
                                           "a failure line names its try; stops at the first failure)")
                              ->type_name("N");
    command
        ->add_option("--interval", request.interval,
                     "With --repeat: wait MS more after each answer (the 250 ms gap still "
                     "applies)")
        ->type_name("MS")
        ->needs(repeat);
    command
        ->add_flag("--keep-going", request.keepGoing,
                   "With --repeat: go on after a failed try; the exit status is the first "
                   "failure's")
        ->needs(repeat);
}

void addRequestCommands(CLI::App &app, Context &context, Arguments &args) {
    CLI::App *prop =
        app.add_subcommand("prop", "Send a proprietary request frame and print the answer payload as hex.");
    addRequestOptions(prop, args.prop, true);
    onChosen(prop, context, [&context, &args] { return wlcctl::runProp(context, args.prop); });

    CLI::App *bidi = app.add_subcommand("bidi",
                                        "Send a bidirectional request frame (fixed 30 s waits) and print the "
                                        "answer payload as hex.");
    addRequestOptions(bidi, args.bidi, false);
    onChosen(bidi, context, [&context, &args] { return wlcctl::runBidi(context, args.bidi); });
}

void addAuthCommands(CLI::App &app, Context &context, Arguments &args) {
    CLI::App *auth = app.add_subcommand("auth", "Authentication: start it, or send one message.");
    // Exactly one of start and send must follow, as for feature; the callbacks sit on those two,
    // so auth itself has no action.
    auth->require_subcommand(1);

    CLI::App *start =
        auth->add_subcommand("start",
                             "Ask the driver to start authentication (exit 12 when it is busy). A driver "
                             "without authstart needs no start: a warning says nothing was started, exit 0.");
    onChosen(start, context, [&context] { return wlcctl::runAuthStart(context); });

    CLI::App *send =
        auth->add_subcommand("send", "Send one authentication message and print the raw answer as hex.");
    send->add_option("TYPE", args.authSend.type, "Request type, 25 to 27")->required();
    send->add_option("MESSAGE", args.authSend.message,
                     "Message as hex digits, or @FILE / @- for raw bytes; at most 1024 bytes")
        ->required();
    send->add_option("--timeout", args.authSend.timeout,
                     "Wait for the answer, ms (default 5000; negative: no limit)")
        ->type_name("MS");
    send->add_flag("--tlv", args.authSend.tlv, "Decode the answer's TLV items");
    onChosen(send, context, [&context, &args] { return wlcctl::runAuthSend(context, args.authSend); });
}

void addOfflineCommands(CLI::App &app, Context &context, Arguments &args) {
    CLI::App *crc =
        app.add_subcommand("crc", "Compute the CRC-8 (polynomial 0x07) of hex DATA; no driver needed.");
    crc->add_option("DATA", args.crc.data, "Bytes as hex digits, or @FILE / @- for raw bytes")->required();
    crc->add_option("--init", args.crc.init, "Initial value (default 0xff, as frames use)")
        ->type_name("BYTE");
    // The action has the same form as for the driver commands. That no driver is needed follows
    // from what runCrc() does, not from anything set here.
    onChosen(crc, context, [&context, &args] { return wlcctl::runCrc(context, args.crc); });

    CLI::App *tlv =
        app.add_subcommand("tlv",
                           "Split hex DATA into its tag-length-value items, or show the first item "
                           "with TAG; no driver needed.");
    tlv->add_option("DATA", args.tlv.data, "Payload as hex digits, or @FILE / @- for raw bytes")->required();
    // Optional, and left empty when not given. The text is kept as typed, so "0x05" and "5" are
    // told apart from no tag at all and become numbers only when the command runs.
    tlv->add_option("TAG", args.tlv.tag, "Tag to look up (decimal or 0x hex)");
    onChosen(tlv, context, [&context, &args] { return wlcctl::runTlv(context, args.tlv); });
}

void addConformanceCommand(CLI::App &app, Context &context, Arguments &args) {
    CLI::App *conformance =
        app.add_subcommand("conformance",
                           "Check the driver against what the library relies on and print the results "
                           "as KTAP (exit 0: all passed, 1: a test failed, 4: all skipped, e.g. no driver). "
                           "Without --active only reads, safe beside the charging service; --active also "
                           "sends framed requests and resets the channel, under the device lock.");
    // A subcommand takes over the footer of its parent when it is created. This replaces it, so
    // that "conformance --help" shows this command's own codes, where 1 means a failed test and
    // not WLC_ERR_SHORT_PACKET.
    conformance->footer(kConformanceExitCodes);
    conformance->add_flag("--active", args.conformance.active,
                          "Also run the tests that send requests and reset the channel "
                          "(stop the charging service first)");
    conformance
        ->add_option("--request", args.conformance.request,
                     "The request the active tests send (default: type 5, 16 payload "
                     "bytes 00..0f)")
        ->type_name("TYPE:HEX");
    conformance
        ->add_option("--timeout-ms", args.conformance.timeoutMs, "Time of each test, ms (default 5000)")
        ->type_name("N");
    conformance->add_option("--junit", args.conformance.junit, "Also write JUnit XML to FILE")
        ->type_name("FILE");
    onChosen(conformance, context,
             [&context, &args] { return wlcctl::runConformance(context, args.conformance); });
}

// Takes the whole parsed object, unlike the other add functions, because its callback also has to
// set isSession there.
void addSessionCommand(CLI::App &app, ParsedCommandLine &parsed) {
    CLI::App *session =
        app.add_subcommand("session",
                           "Run one wlcctl command per line of FILE (default -: stdin) in this one "
                           "process, so the pad's 250 ms gap and the rising sequence numbers hold "
                           "from one request to the next. Same syntax as the command line (quotes, "
                           "a leading \"wlcctl\" is optional), # starts a comment, global options "
                           "before \"session\" apply to every line and -J, -v, -q, --log-level may "
                           "be given per line. Every line is parsed before the first runs. Stops at "
                           "the first failing command with its exit code.");
    session->add_option("FILE", parsed.args.session.file, "Commands, one per line; - for stdin")
        ->type_name("FILE|-");
    session->add_flag("--keep-going", parsed.args.session.keepGoing,
                      "Run every line; exit with the first failure's code");
    // Written out instead of using onChosen(), since isSession must be set during the parse:
    // whoever holds the parsed command can then tell a session from a plain command before running
    // it.
    session->callback([&parsed] {
        parsed.isSession = true;
        parsed.context.action = [&parsed] { return wlcctl::runSession(parsed.context, parsed.args.session); };
    });
}

}  // namespace

namespace wlcctl {

// Parses one command given as separate words, without the program name, and returns it ready for
// runCommand(). It throws UsageError when the words do not form a command. Help and version
// requests are not errors: they come back as a command whose action prints the text. Each call
// builds a new parser, context and argument set, so several parsed commands can exist side by
// side.
std::unique_ptr<ParsedCommand> parseCommandLine(const Context &base, const std::vector<std::string> &words) {
    auto parsed = std::make_unique<ParsedCommandLine>();
    // Has to come before the parse, which writes the option values and the action into this
    // context; assigning it afterwards would wipe them out.
    parsed->context = base.forNextCommand();
    Context &context = parsed->context;
    Arguments &args = parsed->args;
    CLI::App &app = parsed->app;
    // Subcommands take over this setting and the footer from the parser at the moment they are
    // added, so both must be set before the add functions below.
    app.fallthrough();  // global options may also follow the subcommand
    // Without this, an empty command line would parse well and leave no action chosen.
    app.require_subcommand(1);
    app.footer(kExitCodes);
    app.set_version_flag("--version", std::string("wlcctl ") + WLC_PROJECT_VERSION,
                         "Show the version and exit");
    addGlobalOptions(app, context.options);
    addStatusCommands(app, context, args);
    addAlignmentCommand(app, context, args);
    addControlCommands(app, context, args);
    addRequestCommands(app, context, args);
    addAuthCommands(app, context, args);
    addOfflineCommands(app, context, args);
    addConformanceCommand(app, context, args);
    addSessionCommand(app, *parsed);

    // CLI11 takes the words last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::Success &e) {  // --help, --version: shown when the command runs
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(e, out, err);
        // The text is moved into the action by value, as both streams and the exception are gone
        // when it runs. It replaces whatever action the context held.
        context.action = [text = out.str(), code] {
            std::cout << text << std::flush;
            return code;
        };
    } catch (const CLI::ParseError &e) {
        // A misspelt command is left over as an extra argument; say so rather
        // than only that a command is missing.
        const std::vector<std::string> extra = app.remaining();
        // Both conditions are needed. A missing argument of a known command is a RequiredError
        // too, but leaves no extra words, and then the parser's own message is used. For "wlcctl
        // foo" the extra word is foo, and the message names it.
        if (dynamic_cast<const CLI::RequiredError *>(&e) != nullptr && !extra.empty()) {
            throw UsageError("unknown command \"" + extra.front() + "\"");
        }
        throw UsageError(e.what());
    }
    return parsed;
}

// Runs the stored action and returns the exit code of the process or session line. A standard
// exception thrown by the action ends here as a message and a code. The context needs an action,
// which a successful parseCommandLine() gives it.
int runCommand(const Context &context) {
    try {
        return context.action();
    } catch (const CommandError &e) {
        // Flushed before the message in each handler, so that output printed before the failure
        // comes ahead of the error when stdout and stderr go to the same place.
        std::cout.flush();
        printError(e.what());
        return e.exitCode();
    } catch (const std::bad_alloc &) {
        std::cout.flush();
        printError(wlcmemory::tooLargeMessage("the command"));
        return wlcmemory::kExitOutOfMemory;
    } catch (const std::exception &e) {
        std::cout.flush();
        printError(e.what());
        // Reached by errors that carry no exit code of their own, such as a standard library
        // exception thrown inside a command.
        return kExitSoftware;
    }
}

}  // namespace wlcctl
