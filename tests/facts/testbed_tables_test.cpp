// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The test bed core's fault and quirk tables are the simulator's: line for
// line what `wlcsim --list-faults` and `wlcsim --list-quirks` print, in
// their order. Both expand tools/wlcsim/fault_quirk_list.h; a core or a
// simulator that lists them otherwise (a row left out of its expansion, a
// core built from another list) fails here.
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "wlcsim/testbed_core.h"

namespace {

std::vector<std::string> linesOf(const std::string &command) {
    std::vector<std::string> lines;
    FILE *out = popen(command.c_str(), "r");
    if (out == nullptr) return lines;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
        text.append(buffer, n);
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": wait status " << status;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(TestbedTables, FaultsAreWlcsimsList) {
    // "NAME" or "NAME ARGUMENTS", as --list-faults prints them.
    std::vector<std::string> table;
    for (size_t i = 0; i < wlcsim_tb_fault_count(); ++i) {
        const wlcsim_tb_table_entry *fault = wlcsim_tb_fault(i);
        EXPECT_NE(*fault->about, '\0') << fault->name << " says nothing about itself";
        table.push_back(std::string(fault->name) + (*fault->arguments ? " " : "") + fault->arguments);
    }
    const std::vector<std::string> listed = linesOf(std::string(WLCSIM_BINARY) + " --list-faults");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(table, listed);
}

TEST(TestbedTables, QuirksAreWlcsimsListWithTheRuleEachBreaks) {
    // The name padded to 22 columns, then the rule, as --list-quirks prints them.
    std::vector<std::string> table;
    for (size_t i = 0; i < wlcsim_tb_quirk_count(); ++i) {
        const wlcsim_tb_table_entry *quirk = wlcsim_tb_quirk(i);
        EXPECT_STREQ(quirk->arguments, "") << quirk->name;
        char line[512];
        snprintf(line, sizeof line, "%-22s %s", quirk->name, quirk->about);
        table.push_back(line);
    }
    const std::vector<std::string> listed = linesOf(std::string(WLCSIM_BINARY) + " --list-quirks");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(table, listed);
}

}  // namespace
