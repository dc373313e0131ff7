// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// wlcctl without a driver: bad input is refused with its message and exit
// code 64 before anything reaches the driver directory, and the offline
// helpers crc and tlv.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/address_space_limit.h"
#include "tool_runner.h"
#include "tool_version.h"

namespace {

using wlcctltest::runTool;
using wlcctltest::ToolResult;

// An empty directory that stands in for the driver: a command that got past
// its input checks would leave files here (the library creates the
// attributes it writes) or fail on the missing ones.
class EmptyDriverDir {
public:
    // mkdtemp() replaces the XXXXXX in place, so the pattern must be a writable array and not a
    // pointer to a literal.
    EmptyDriverDir() {
        char pattern[] = "/tmp/wlcctl-usage-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // rmdir() removes only an empty directory. A test that puts something in has to take it out
    // before this object ends, or the directory stays behind.
    ~EmptyDriverDir() { rmdir(path_.c_str()); }
    const std::string &path() const { return path_; }
    // Lists what is in the directory, without the entries for itself and its parent, so an
    // untouched directory gives an empty list.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR *dir = opendir(path_.c_str());
        // A directory that cannot be opened gives an empty list as well. A caller that took away
        // the read permission must restore it first, or the result says nothing.
        if (dir == nullptr) return names;
        while (struct dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        return names;
    }

private:
    std::string path_;
};

// Gives hex text for the wanted number of bytes, two digits each: hexBytes(126) is 252 digits, one
// byte more than a payload may have.
std::string hexBytes(size_t count) { return std::string(count * 2, 'a'); }

// A file with the given bytes, removed with its directory at the end.
class TempFile {
public:
    // Writes the content by its size and not up to a NUL, so binary data arrives whole. The
    // directory is new for each object, so the fixed name "input" cannot clash.
    explicit TempFile(const std::string &content) {
        char pattern[] = "/tmp/wlcctl-input-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/input";
        // The "e" makes the descriptor close on exec, so a tool started meanwhile does not inherit
        // it.
        FILE *file = fopen(path_.c_str(), "we");
        if (file != nullptr) {
            fwrite(content.data(), 1, content.size(), file);
            fclose(file);
        }
    }
    // The file has to go first, because rmdir() fails on a directory that still has an entry.
    ~TempFile() {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string &path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

// One refused command line. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores; the arguments are those after the directory options.
struct BadInput {
    const char *name;
    std::vector<std::string> args;
    const char *message;  // the whole of stderr
};

// Many rows sit just past a limit, so that a shifted bound is noticed: type 32 with 31 allowed,
// 126 bytes with 125, 1025 with 1024, qi id 65536 with 65535. For odd hex the number in
// parentheses is the count of digits without separators, so "01:2" gives 3. Words run from
// -2147483648 to 4294967295, which takes in both the signed and the unsigned reading of 32 bits.
const BadInput kBadInputs[] = {
    {"odd_hex", {"prop", "5", "abc"}, "wlcctl: payload \"abc\": odd number of hex digits (3)\n"},
    {"non_hex_digit", {"prop", "5", "0g"}, "wlcctl: payload \"0g\": 'g' is not a hex digit\n"},
    {"bidi_odd_hex", {"bidi", "5", "01:2"}, "wlcctl: payload \"01:2\": odd number of hex digits (3)\n"},
    {"prop_type_too_big", {"prop", "32", "01"}, "wlcctl: type 32 is out of range (0 to 31)\n"},
    {"bidi_type_negative", {"bidi", "-1", "01"}, "wlcctl: type -1 is out of range (0 to 31)\n"},
    {"type_not_a_number", {"prop", "five", "01"}, "wlcctl: type \"five\" is not a number\n"},
    {"prop_payload_over_limit",
     {"prop", "5", hexBytes(126)},
     "wlcctl: payload of 126 bytes is over the limit of 125 bytes\n"},
    {"bidi_payload_over_limit",
     {"bidi", "5", hexBytes(126)},
     "wlcctl: payload of 126 bytes is over the limit of 125 bytes\n"},
    {"prop_missing_payload", {"prop", "5"}, "wlcctl: PAYLOAD is required\n"},
    {"prop_bad_timeout",
     {"prop", "5", "01", "--timeout", "soon"},
     "wlcctl: timeout \"soon\" is not a number\n"},
    {"prop_timeout_too_big",
     {"prop", "5", "01", "--timeout", "2147483648"},
     "wlcctl: timeout 2147483648 is out of range (-2147483648 to 2147483647)\n"},
    {"auth_type_below", {"auth", "send", "24", "01"}, "wlcctl: type 24 is out of range (25 to 27)\n"},
    {"auth_type_above", {"auth", "send", "0x1c", "01"}, "wlcctl: type 0x1c is out of range (25 to 27)\n"},
    {"auth_message_over_limit",
     {"auth", "send", "25", hexBytes(1025)},
     "wlcctl: message of 1025 bytes is over the limit of 1024 bytes\n"},
    {"auth_missing_message", {"auth", "send", "25"}, "wlcctl: MESSAGE is required\n"},
    {"auth_unknown_subcommand", {"auth", "begin"}, "wlcctl: unknown command \"begin\"\n"},
    {"qiid_too_big", {"qiid", "65536"}, "wlcctl: qi id 65536 is out of range (0 to 65535)\n"},
    {"qiid_missing", {"qiid"}, "wlcctl: ID is required\n"},
    {"feature_set_missing_value", {"feature", "set", "0x10"}, "wlcctl: VALUE is required\n"},
    {"feature_id_negative",
     {"feature", "get", "-1"},
     "wlcctl: feature id -1 is out of range (0 to 18446744073709551615)\n"},
    {"feature_value_overflow",
     {"feature", "set", "1", "0x10000000000000000"},
     "wlcctl: feature value 0x10000000000000000 is out of range (0 to 18446744073709551615)\n"},
    {"fwupdate_too_few",
     {"fwupdate", "1", "2", "3", "4", "5", "6", "7"},
     "wlcctl: fwupdate takes 8 numbers (6 bytes and 2 words; 12 with --long), got 7\n"},
    {"fwupdate_long_too_few",
     {"fwupdate", "--long", "1", "2", "3", "4", "5", "6", "7", "8"},
     "wlcctl: fwupdate --long takes 12 numbers (6 bytes and 6 words), got 8\n"},
    {"fwupdate_byte_too_big",
     {"fwupdate", "1", "2", "256", "4", "5", "6", "7", "8"},
     "wlcctl: B3 value 256 is out of range (0 to 255)\n"},
    {"fwupdate_word_too_big",
     {"fwupdate", "1", "2", "3", "4", "5", "6", "7", "0x100000000"},
     "wlcctl: W2 value 0x100000000 is out of range (-2147483648 to 4294967295)\n"},
    {"info_unknown_name",
     {"info", "power"},
     "wlcctl: unknown info value \"power\" (qispec, compatibility, maxpower, negopower, "
     "txlimitreason or an index)\n"},
    {"watch_interval_zero",
     {"alignment", "--watch", "0"},
     "wlcctl: interval 0 is out of range (0.01 to 3600 seconds)\n"},
    {"watch_interval_text",
     {"alignment", "--watch", "often"},
     "wlcctl: interval \"often\" is not a number of seconds\n"},
    {"count_without_watch", {"alignment", "--count", "2"}, "wlcctl: --count requires --watch\n"},
    {"watch_count_zero",
     {"alignment", "--watch", "0.1", "--count", "0"},
     "wlcctl: count 0 is out of range (1 to 4294967295)\n"},
    {"verbose_and_quiet", {"-v", "-q", "status"}, "wlcctl: -v and -q cannot be combined\n"},
    {"bad_log_level",
     {"--log-level", "loud", "status"},
     "wlcctl: --log-level: loud not in {verbose,debug,info,warn,error,silent}\n"},
    {"unknown_command", {"stats"}, "wlcctl: unknown command \"stats\"\n"},
    {"no_command", {}, "wlcctl: A subcommand is required\n"},
    {"unexpected_argument", {"status", "now"}, "wlcctl: The following argument was not expected: now\n"},
    {"crc_odd_hex", {"crc", "123"}, "wlcctl: data \"123\": odd number of hex digits (3)\n"},
    // Separators go between bytes, never inside one.
    {"tlv_blank_inside_a_byte",
     {"tlv", "1 02 3"},
     "wlcctl: data \"1 02 3\": a separator splits a byte (\"1\" has an odd number of hex digits)\n"},
    {"crc_colon_inside_a_byte",
     {"crc", "a:bc:d"},
     "wlcctl: data \"a:bc:d\": a separator splits a byte (\"a\" has an odd number of hex digits)\n"},
    {"crc_only_colons", {"crc", ":::"}, "wlcctl: data \":::\": no hex digits (\"\" is no bytes)\n"},
    {"crc_only_prefix", {"crc", "0x"}, "wlcctl: data \"0x\": no hex digits (\"\" is no bytes)\n"},
    {"prop_only_blanks", {"prop", "5", " \n"}, "wlcctl: payload \" \n\": no hex digits (\"\" is no bytes)\n"},
    {"crc_init_too_big", {"crc", "01", "--init", "0x100"}, "wlcctl: init 0x100 is out of range (0 to 255)\n"},
    {"tlv_tag_too_big", {"tlv", "0100", "256"}, "wlcctl: tag 256 is out of range (0 to 255)\n"},
    {"interval_without_repeat",
     {"prop", "5", "01", "--interval", "10"},
     "wlcctl: --interval requires --repeat\n"},
    {"repeat_zero",
     {"prop", "5", "01", "--repeat", "0"},
     "wlcctl: repeat 0 is out of range (1 to 1000000)\n"},
    {"wait_lock_negative",
     {"--wait-lock", "-1", "prop", "5", "01"},
     "wlcctl: --wait-lock -1 is out of range (0 to 3600 seconds)\n"},
    {"byte_file_without_name", {"crc", "@"}, "wlcctl: data \"@\": no file name after @\n"},
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BadInput &input, std::ostream *os) { *os << input.name; }

// Carries no state of its own: each case makes its directory in the test body, so the cases do not
// affect one another.
class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsRefusedWithUsageExitBeforeTouchingTheDriver) {
    const BadInput &input = GetParam();
    EmptyDriverDir dir;
    // All three options point to the same empty directory, so a file written for any of them would
    // be found by the one check at the end.
    std::vector<std::string> args = {"--dev-dir", dir.path(),   "--psp-dir",
                                     dir.path(),  "--batt-dir", dir.path()};
    // The case's arguments come last, which lets a row start with global options such as
    // --log-level as well as with a command.
    args.insert(args.end(), input.args.begin(), input.args.end());
    const ToolResult result = runTool(args);
    EXPECT_EQ(result.exitCode, 64);
    // The library is not silenced here, so comparing the whole of stderr also shows that it logged
    // nothing before the refusal.
    EXPECT_EQ(result.err, input.message);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(dir.entries().empty()) << "the command wrote into the driver directory";
}

// Makes one test per row, named after it, as in
// Table/BadInputTest.IsRefusedWithUsageExitBeforeTouchingTheDriver/odd_hex. Without the function
// the cases would just be numbered, and their names would shift when a row is added.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput> &info) {
                             return std::string(info.param.name);
                         });

TEST(WlcctlUsage, DirectoryLongerThanAPropertyIsRefused) {
    // The five characters of "/tmp/" and 87 more make 92, one above the limit. The directory need
    // not exist, since the length is refused first.
    const std::string longDir = "/tmp/" + std::string(87, 'd');  // 92 characters
    const ToolResult result = runTool({"--dev-dir", longDir, "status"});
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_EQ(result.err, "wlcctl: --dev-dir is longer than 91 characters\n");
}

TEST(WlcctlUsage, HelpListsCommandsAndExitCodes) {
    const ToolResult result = runTool({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // Only the presence of each word is checked, so the help text can be reworded or laid out anew
    // without touching this test.
    for (const char *word : {"status", "info", "alignment", "feature", "qiid", "fwupdate", "prop", "bidi",
                             "auth", "crc", "tlv", "--dev-dir", "--json", "64", "WLC_ERR_TIMEOUT"}) {
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
    // Help asked for after a subcommand must show that subcommand's own usage line with its
    // arguments, and still exit with 0 although they are missing.
    const ToolResult sub = runTool({"auth", "send", "--help"});
    EXPECT_EQ(sub.exitCode, 0);
    EXPECT_NE(sub.out.find("Usage: wlcctl auth send [OPTIONS] TYPE MESSAGE"), std::string::npos) << sub.out;
}

// Every tool names itself and the project's version.
TEST(WlcctlUsage, EveryToolPrintsTheProjectVersion) {
    // A program and the name it must print. The simulator's row exists only when the build defines
    // the path of its binary.
    struct Case {
        const char *program;
        const char *name;
        bool hostProgram;  // the simulator is built for the host in a cross build
    } cases[] = {
        {WLCCTL_TEST_BINARY, "wlcctl", false},
        {WLCCTL_TIMELINE_BINARY, "wlcctl-timeline", false},
#ifdef WLCSIM_TEST_BINARY
        {WLCSIM_TEST_BINARY, "wlcsim", true},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wlcctltest::RunOptions options;
        options.program = c.program;
        // Has to follow the row, because in a cross build the tools and the simulator are made for
        // different machines and are not started in the same way.
        options.hostProgram = c.hostProgram;
        const ToolResult result = runTool({"--version"}, 60000, options);
        EXPECT_EQ(result.exitCode, 0);
        // The expected number comes from the project's macro, so a new release needs no change
        // here. The whole output is compared, which leaves room for one line only.
        EXPECT_EQ(result.out, std::string(c.name) + " " + WLC_PROJECT_VERSION + "\n");
        EXPECT_EQ(result.err, "");
    }
}

// The offline helpers work without any driver directory.

struct CrcCase {
    // The arguments after "crc", the text output, and the three numbers of the JSON output. The
    // length counts bytes, not digits: 18 digits are 9.
    std::vector<std::string> args;
    const char *text;
    int crc;
    int init;
    size_t length;
};

TEST(WlcctlCrc, MatchesTheFrameCrcAndCrc8Smbus) {
    // Without --init the CRC starts at 0xff, as in the frames; starting at 0 gives CRC-8/SMBus,
    // whose check value for "123456789" is 0xf4. For the single byte 80 from 0, with the
    // polynomial 0x07, the eight shifts give 07, 0e, 1c, 38, 70, e0, c7 and 89.
    const CrcCase cases[] = {
        {{"313233343536373839"}, "0xfb\n", 0xfb, 0xff, 9},
        {{"313233343536373839", "--init", "0"}, "0xf4\n", 0xf4, 0x00, 9},
        {{"616263", "--init", "0xff"}, "0x74\n", 0x74, 0xff, 3},
        {{"25020102"}, "0x9c\n", 0x9c, 0xff, 4},  // the frame 25 02 01 02 9c
        {{"25 02:01 02"}, "0x9c\n", 0x9c, 0xff, 4},
        {{""}, "0xff\n", 0xff, 0xff, 0},  // no bytes: the initial value
        {{"80", "--init", "0"}, "0x89\n", 0x89, 0x00, 1},
        // A leading + and an upper-case 0X prefix are accepted, as documented.
        {{"80", "--init", "+0"}, "0x89\n", 0x89, 0x00, 1},
        {{"616263", "--init", "0XFF"}, "0x74\n", 0x74, 0xff, 3},
    };
    for (const CrcCase &c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"crc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult text = runTool(args);
        EXPECT_EQ(text.exitCode, 0);
        EXPECT_EQ(text.out, c.text);
        // Added after the data, which shows that the global option is also accepted behind a
        // subcommand and its arguments.
        args.push_back("--json");
        ToolResult json = runTool(args);
        // Stops the test here on failure, because parse() throws on output that is not JSON.
        ASSERT_EQ(json.exitCode, 0);
        const nlohmann::json doc = nlohmann::json::parse(json.out);
        EXPECT_EQ(doc["crc"], c.crc);
        // The start value is reported even when it was not given, so the default 0xff shows up as
        // 255.
        EXPECT_EQ(doc["init"], c.init);
        EXPECT_EQ(doc["length"], c.length);
    }
}

// Byte strings: whitespace of any kind between digits, or raw bytes from a
// file or stdin; all give the same CRC as the plain hex.
TEST(WlcctlBytes, HexWithLineEndsFilesAndStdinAreTheSameBytes) {
    // The bytes 01 02 03 as raw data, not as digits. The object must live until the last run,
    // since both the "file" and the "stdin" case read from its path.
    const TempFile raw(std::string("\x01\x02\x03", 3));
    wlcctltest::RunOptions fromStdin;
    fromStdin.stdinPath = raw.path();
    // One spelling of the same three bytes. The options differ only for stdin, where the tool's
    // input is taken from the file.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        wlcctltest::RunOptions options;
    } cases[] = {
        {"hex", {"crc", "010203"}, {}},
        {"line_ends", {"crc", "01\n02\t03\r\n"}, {}},
        {"colons_and_prefix", {"crc", "0X01:02::03"}, {}},
        {"runs_of_whole_bytes", {"crc", "0102 03"}, {}},
        {"file", {"crc", "@" + raw.path()}, {}},
        {"stdin", {"crc", "@-"}, fromStdin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolResult result = runTool(c.args, 60000, c.options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // From 0xff the CRC goes to f4 after 01, to cc after 02 and to 63 after 03. One expected
        // value for all cases proves that they gave the same bytes.
        EXPECT_EQ(result.out, "0x63\n");
    }
    const ToolResult missing = runTool({"tlv", "@/nonexistent/cert.bin"});
    // A file that cannot be read has its own code, 66, apart from the 64 for badly written
    // arguments.
    EXPECT_EQ(missing.exitCode, 66);
    EXPECT_EQ(missing.err, "wlcctl: cannot read /nonexistent/cert.bin: No such file or directory\n");
}

// A session of offline commands: the line syntax, and the lines refused
// before anything runs.
TEST(WlcctlSession, LinesSplitLikeAShell) {
    // The lines cover a comment line, a leading "wlcctl" with single quotes and a trailing
    // comment, double quotes joined to blanks escaped with a backslash, and an option for one line
    // alone. In the fourth line quotes and escapes build the single argument "25 02 01 02".
    const TempFile commands(
        "# the same frame, written four ways\n"
        "crc 25020102\n"
        "  wlcctl crc '25 02 01 02'   # with a comment\n"
        "crc \"25 02\"\\ 01\\ 02\n"
        "--json crc 25020102\n");
    const ToolResult result = runTool({"session", commands.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The comment line prints nothing and the other four print one line each, in order. The last
    // is the same CRC in JSON: 156 is 0x9c and 255 the start value 0xff.
    EXPECT_EQ(result.out, "0x9c\n0x9c\n0x9c\n{\"crc\":156,\"init\":255,\"length\":4}\n");
    EXPECT_EQ(result.err, "");
}

// The rows cover a command not allowed in a session, an option that must come before it, two kinds
// of broken quoting and a line lacking its argument. All are found by checking the whole file
// first.
TEST(WlcctlSession, ALineThatCannotRunInASessionStopsItBeforeTheFirstLine) {
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"session other", "a session cannot start another session"},
        {"--dev-dir /elsewhere crc 01",
         "--dev-dir cannot change inside a session; give it before \"session\""},
        {"crc \"01", "unterminated \" quote"},
        {"crc 01\\", "\\ at the end of the line"},
        {"crc", "DATA is required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const TempFile commands(std::string("crc 01\n") + c.line + "\n");
        const ToolResult result = runTool({"session", commands.path()});
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_EQ(result.out, "");  // not even line 1 ran
        EXPECT_EQ(result.err, "wlcctl: " + commands.path() + ":2: " + c.message + "\n");
    }
    // A missing command file ends with 66, like a missing data file, and its message has no line
    // number.
    const ToolResult missing = runTool({"session", "/nonexistent/commands"});
    EXPECT_EQ(missing.exitCode, 66);
    EXPECT_EQ(missing.err, "wlcctl: cannot read /nonexistent/commands: No such file or directory\n");
}

TEST(WlcctlTlv, ListsEveryItem) {
    // The data is three items put together: 01 02 aa bb, then 05 01 cc, then 09 00. The last has
    // no value bytes and is still a complete item.
    ToolResult text = runTool({"tlv", "0102aabb0501cc0900"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out,
              "tag 0x01 len 2: aabb\n"
              "tag 0x05 len 1: cc\n"
              "tag 0x09 len 0: \n");
    EXPECT_EQ(text.err, "");

    ToolResult json = runTool({"-J", "tlv", "0102aabb0501cc0900"});
    ASSERT_EQ(json.exitCode, 0);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["status"], 0);
    EXPECT_EQ(doc["status_name"], "WLC_OK");
    // An ASSERT, because the next line takes the second element.
    ASSERT_EQ(doc["items"].size(), 3u);
    // The offset is that of the tag byte: the first item fills bytes 0 to 3, so this one starts at
    // 4.
    EXPECT_EQ(doc["items"][1], nlohmann::json::parse(R"({"offset":4,"tag":5,"length":1,"value":"cc"})"));
    // The "cut" key appears only when an item runs past the end, so its absence marks a complete
    // list.
    EXPECT_FALSE(doc.contains("cut"));
}

TEST(WlcctlTlv, CutItemEndsTheListWithExit11) {
    // Data with one whole item followed by a cut one. Both start with 0102aabb, so the cut item
    // begins at offset 4.
    struct Case {
        const char *data;
        const char *lastLine;
        const char *message;
        // A braced list of pairs that each begin with a string becomes a JSON object. The nullptr
        // becomes null, which is how JSON shows the unknown length that the text prints as "?".
        nlohmann::json cut;
    } cases[] = {
        {"0102aabb0504cc",
         "tag 0x05 len 4: cut short at offset 4\n",
         "wlcctl: TLV item 0x05 at offset 4 runs past the end of the payload: "
         "WLC_ERR_TLV_LENGTH (11)\n",
         {{"offset", 4}, {"tag", 5}, {"length", 4}}},
        // A lone tag byte: even its length byte is missing.
        {"0102aabb07",
         "tag 0x07 len ?: cut short at offset 4\n",
         "wlcctl: TLV item 0x07 at offset 4 runs past the end of the payload: "
         "WLC_ERR_TLV_LENGTH (11)\n",
         {{"offset", 4}, {"tag", 7}, {"length", nullptr}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        ToolResult text = runTool({"tlv", c.data});
        EXPECT_EQ(text.exitCode, 11);
        // The item before the cut is still listed, so the readable part of the data is not lost.
        EXPECT_EQ(text.out, std::string("tag 0x01 len 2: aabb\n") + c.lastLine);
        EXPECT_EQ(text.err, c.message);
        ToolResult json = runTool({"tlv", c.data, "--json"});
        EXPECT_EQ(json.exitCode, 11);
        const nlohmann::json doc = nlohmann::json::parse(json.out);
        EXPECT_EQ(doc["status"], 11);
        EXPECT_EQ(doc["status_name"], "WLC_ERR_TLV_LENGTH");
        // Only whole items are counted here; the broken one is described apart, under "cut".
        EXPECT_EQ(doc["items"].size(), 1u);
        EXPECT_EQ(doc["cut"], c.cut);
    }
}

TEST(WlcctlTlv, LooksUpOneTag) {
    // A tag to look for, in decimal or hex, with the result. On success only the matching item is
    // printed; a tag that is not there gives 6 and leaves stdout empty.
    struct Case {
        const char *tag;
        int exitCode;
        const char *out;
        const char *err;
    } cases[] = {
        {"5", 0, "tag 0x05 len 1: cc\n", ""},
        {"0x01", 0, "tag 0x01 len 2: aabb\n", ""},
        {"7", 6, "", "wlcctl: no TLV item with tag 0x07: WLC_ERR_NOT_FOUND (6)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        ToolResult text = runTool({"tlv", "0102aabb0501cc", c.tag});
        EXPECT_EQ(text.exitCode, c.exitCode);
        EXPECT_EQ(text.out, c.out);
        EXPECT_EQ(text.err, c.err);
    }
    ToolResult found = runTool({"-J", "tlv", "0102aabb0501cc", "5"});
    EXPECT_EQ(nlohmann::json::parse(found.out),
              nlohmann::json::parse(R"({"status":0,"status_name":"WLC_OK","tag":5,"offset":4,)"
                                    R"("length":1,"value":"cc"})"));
    // The tag is there, but its item announces four bytes and has one. That must be reported as 11
    // and not as 6, which would claim that the tag does not occur.
    ToolResult cut = runTool({"tlv", "050411", "5"});
    EXPECT_EQ(cut.exitCode, 11);
    EXPECT_EQ(cut.err,
              "wlcctl: TLV item with tag 0x05 runs past the end of the payload: "
              "WLC_ERR_TLV_LENGTH (11)\n");
    ToolResult missing = runTool({"-J", "tlv", "0102aabb", "7"});
    EXPECT_EQ(missing.exitCode, 6);
    // The tag looked for is repeated in the failure, without offset, length or value, since there
    // is no item to describe.
    EXPECT_EQ(nlohmann::json::parse(missing.out),
              nlohmann::json::parse(R"({"status":6,"status_name":"WLC_ERR_NOT_FOUND","tag":7})"));
}

}  // namespace

namespace {

// A device directory this user may search but not read: its attributes are
// reachable, the lock is not. wlcctl says so and exits 75 instead of running
// unlocked. Root reads any directory, so as root the case runs as nobody.
TEST(WlcctlLock, ADirectoryThatCannotBeLockedIsNotUsedUnlocked) {
    EmptyDriverDir dir;
    // Mode 0311 lets the owner write and search but not read, and gives the others search alone.
    // The attributes can thus be reached by name while opening the directory for reading fails.
    ASSERT_EQ(chmod(dir.path().c_str(), 0311), 0);
    std::vector<std::string> args = {"--dev-dir",  dir.path(), "--psp-dir", dir.path(),
                                     "--batt-dir", dir.path(), "qiid",      "5"};
    wlcctltest::RunOptions options;
    // Permission bits do not hold root back, so as root the directory could be locked and the test
    // would not see the failure it is about.
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to drop it";
        if (!wlcctltest::targetEmulator().empty()) GTEST_SKIP() << "setpriv would run the emulator";
        // setpriv becomes the program that is started, and the path of wlcctl moves into its
        // arguments. It belongs to the host, hence the second option.
        options.program = "/usr/bin/setpriv";
        options.hostProgram = true;
        // 65534 is the usual id of nobody. The supplementary groups are dropped too, so that none
        // of root's groups gives access again.
        args.insert(args.begin(),
                    {"--reuid=65534", "--regid=65534", "--clear-groups", wlcctltest::wlcctlPath()});
    }
    const ToolResult result = runTool(args, 60000, options);
    // Restored right after the run and before any skip or check, because entries() needs read
    // permission to tell an empty directory from one it cannot open.
    chmod(dir.path().c_str(), 0700);
    // 126 and 127 are the customary codes for a command that could not be executed or found. They
    // mean that wlcctl did not start, for example because nobody cannot enter the build directory,
    // so there is nothing to judge.
    if (result.exitCode == 126 || result.exitCode == 127) {
        GTEST_SKIP() << "nobody cannot run the build's wlcctl: " << result.err;
    }
    // 75 is kept apart from the 5 of a failed driver access: here the command was not tried at
    // all.
    EXPECT_EQ(result.exitCode, 75);
    EXPECT_EQ(result.err,
              "wlcctl: cannot lock " + dir.path() + ": Permission denied (not run without the lock)\n");
    EXPECT_TRUE(dir.entries().empty()) << "the command wrote into the driver directory";
}

}  // namespace

namespace {

// When the library cannot open an attribute, its own log line stays as it
// is and wlcctl adds the reason. A qiid that is a directory fails for root
// too (EISDIR).
TEST(WlcctlErrors, AnAttributeThatCannotBeOpenedGetsItsReason) {
    EmptyDriverDir dir;
    const std::string qiid = dir.path() + "/qiid";
    // The directory takes the place of the attribute file, and opening a directory for writing
    // fails for every user.
    ASSERT_EQ(mkdir(qiid.c_str(), 0755), 0);
    const ToolResult result =
        runTool({"--dev-dir", dir.path(), "--psp-dir", dir.path(), "--batt-dir", dir.path(), "qiid", "5"});
    // Has to go before the test's own directory is removed, and comes before the checks so that a
    // failed one cannot skip it.
    rmdir(qiid.c_str());
    EXPECT_EQ(result.exitCode, 5);
    // The order matters: first the library's line, then the tool's message with the status, then
    // the reason, which the status WLC_ERR_IO alone does not tell.
    EXPECT_EQ(result.err, "E/wlcproto: Cannot open for write: " + qiid +
                              "\n"
                              "wlcctl: cannot set qi id 5: WLC_ERR_IO (5)\n"
                              "wlcctl: reason: Is a directory\n");
}

}  // namespace

namespace {

// A session file larger than the memory allows: one line naming it and the
// limit, exit 70, before any line runs.
TEST(WlcctlErrors, ASessionTooLargeForTheMemoryEndsWithExit70) {
    if (!wlctest::kAddressSpaceLimitWorks) GTEST_SKIP() << "RLIMIT_AS cannot work under AddressSanitizer";
    if (!wlcctltest::targetEmulator().empty()) GTEST_SKIP() << "the limit would apply to the emulator";
    wlcctltest::RunOptions options;
    // The limit is set by a shell command that then runs wlcctl, so it applies to the child and
    // not to the test process. The shell is a host program.
    options.program = "/bin/sh";
    options.hostProgram = true;
    // /dev/zero has no end, so reading it as a session file must run into the limit however large
    // that is.
    const ToolResult result = runTool(
        wlctest::underAddressSpaceLimit(wlcctltest::wlcctlPath(), {"session", "/dev/zero"}), 60000, options);
    EXPECT_EQ(result.exitCode, 70);
    // The limit in the message is built from the constant used to set it, so changing the constant
    // keeps both in step.
    EXPECT_EQ(result.err,
              "wlcctl: /dev/zero: input too large for the memory available "
              "(address-space limit " +
                  std::to_string(wlctest::kLimitMiB) + " MiB)\n");
    EXPECT_EQ(result.out, "");
}

}  // namespace
