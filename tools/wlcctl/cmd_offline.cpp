// Offline helpers that need no driver: crc (the frames' CRC-8) and tlv
// (split a payload into its tag-length-value items).
#include <CLI/CLI.hpp>

#include <cstdio>

#include "commands.h"
#include "context.h"
#include "hex.h"
#include "numbers.h"
#include "output.h"
#include "status_names.h"
#include "tlv_items.h"
#include "wlcproto.h"

namespace wlcctl {
namespace {

// Frames start their CRC from 0xFF; --init 0 gives CRC-8/SMBUS.
constexpr uint8_t kFrameCrcInit = 0xff;

// Both fields hold the text as typed. runCrc() parses them when the command runs, and an empty
// init means that --init was not given.
struct CrcArgs {
  std::string data;
  std::string init;
};

int runCrc(const Context& context, const CrcArgs& args) {
  const std::vector<uint8_t> data = parseHex(args.data, "data");
  const uint8_t init = args.init.empty()
                           ? kFrameCrcInit
                           : static_cast<uint8_t>(parseUnsigned(args.init, "init", 0, 0xff));
  // With the default start value, the single byte ff gives 0xff ^ 0xff = 0, so the command prints
  // 0x00.
  const uint8_t crc = crc8(init, data.data(), static_cast<uint32_t>(data.size()));
  if (context.options.json) {
    printJson({{"crc", crc}, {"init", init}, {"length", data.size()}});
  } else {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", crc);
    printLine(text);
  }
  return 0;
}

struct TlvArgs {
  std::string data;
  std::string tag;
};

// Prints the items of the walk first and the error after them, so a payload cut short still shows
// what was split before the cut. The exit code then comes from the walk's status, in JSON mode
// too.
int runTlvWalk(const Context& context, const std::vector<uint8_t>& data) {
  const TlvWalk walk = walkTlv(data);
  if (context.options.json) {
    printJson(tlvWalkJson(walk));
  } else {
    for (const std::string& line : formatTlvWalk(walk)) printLine(line);
  }
  if (walk.status != WLC_OK) {
    printError(tlvCutMessage(walk) + ": " + describeStatus(walk.status));
    return exitCodeFor(walk.status);
  }
  return 0;
}

// Looks up one tag and keeps two failures apart: the tag is absent, or its item claims more bytes
// than the payload has. Both report the tag in their details and return the code that
// reportFailure() gives.
int runTlvFind(const Context& context, const std::vector<uint8_t>& data, uint8_t tag) {
  const uint8_t* value = nullptr;
  uint8_t valueLength = 0;
  const WlcStatus status = getPacketTlv(data.data(), data.size(), tag, &value, &valueLength);
  char tagText[8];
  std::snprintf(tagText, sizeof tagText, "0x%02x", tag);
  if (status == WLC_ERR_NOT_FOUND) {
    return reportFailure(context, std::string("no TLV item with tag ") + tagText, status,
                         {{"tag", tag}});
  }
  if (status != WLC_OK) {
    return reportFailure(context,
                         std::string("TLV item with tag ") + tagText +
                             " runs past the end of the payload",
                         status, {{"tag", tag}});
  }
  const std::string valueHex = toHex(value, valueLength);
  if (context.options.json) {
    printJson(withStatus({{"tag", tag},
                          {"offset", static_cast<size_t>(value - data.data()) - 2},
                          {"length", valueLength},
                          {"value", valueHex}},
                         status));
  } else {
    printLine(formatTlvItem(tag, valueLength, valueHex));
  }
  return 0;
}

int runTlv(const Context& context, const TlvArgs& args) {
  const std::vector<uint8_t> data = parseHex(args.data, "data");
  // Without a TAG the whole payload is split; "0" is a given tag and is looked up.
  if (args.tag.empty()) return runTlvWalk(context, data);
  return runTlvFind(context, data, static_cast<uint8_t>(parseUnsigned(args.tag, "tag", 0, 0xff)));
}

}  // namespace

// Adds the crc and tlv subcommands. Parsing only stores an action in the context, which the caller
// runs later, so context must outlive both the parser's callbacks and that action.
void addOfflineCommands(CLI::App& app, Context& context) {
  auto crcArgs = std::make_shared<CrcArgs>();
  CLI::App* crc = app.add_subcommand(
      "crc", "Compute the CRC-8 (polynomial 0x07) of hex DATA; no driver needed.");
  crc->add_option("DATA", crcArgs->data, "Bytes as hex digits")->required();
  crc->add_option("--init", crcArgs->init, "Initial value (default 0xff, as frames use)")
      ->type_name("BYTE");
  // The argument struct is captured as a shared pointer by both lambdas, since it is filled during
  // the parse and read when the action runs, long after this function has returned.
  crc->callback([&context, crcArgs] {
    context.action = [&context, crcArgs] { return runCrc(context, *crcArgs); };
  });

  auto tlvArgs = std::make_shared<TlvArgs>();
  CLI::App* tlv = app.add_subcommand(
      "tlv",
      "Split hex DATA into its tag-length-value items, or show the first item "
      "with TAG; no driver needed.");
  tlv->add_option("DATA", tlvArgs->data, "Payload as hex digits")->required();
  tlv->add_option("TAG", tlvArgs->tag, "Tag to look up (decimal or 0x hex)");
  tlv->callback([&context, tlvArgs] {
    context.action = [&context, tlvArgs] { return runTlv(context, *tlvArgs); };
  });
}

}  // namespace wlcctl
