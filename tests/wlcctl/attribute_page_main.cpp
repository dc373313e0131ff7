// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Keeps docs/driver-attributes.md made from the attribute table: --check
// FILE fails (exit 1, with the first differing line) when the tables between
// the page's markers are not what attributePage() gives; --write FILE puts
// them there.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "conformance/attribute_table.h"

namespace {

// Only the start of the marker line is matched, so the rest of that line may change freely.
const char kBegin[] = "<!-- generated from tools/wlcctl/conformance/attribute_table.cpp";
const char kEnd[] = "<!-- end of the generated tables -->";

int usage() {
    std::cerr << "usage: attribute_page --check|--write FILE\n";
    // Differs from the 1 returned for a stale page or a missing section.
    return 64;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return usage();
    const std::string mode = argv[1];
    const std::string path = argv[2];
    if (mode != "--check" && mode != "--write") return usage();
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    const std::string page = content.str();
    const size_t beginLine = page.find(kBegin);
    // The section starts after the newline that ends the marker line; npos is passed on, so the
    // check below catches a missing marker too.
    const size_t begin = beginLine == std::string::npos ? beginLine : page.find('\n', beginLine);
    const size_t end = page.find(kEnd);
    // A file that could not be opened also ends here, before --write can truncate anything.
    if (!in || begin == std::string::npos || end == std::string::npos || end < begin) {
        std::cerr << path << ": no generated section (\"" << kBegin << " ...\" to \"" << kEnd << "\")\n";
        return 1;
    }
    // The added newlines leave a blank line after the begin marker and put the end marker on its
    // own line.
    const std::string wanted = "\n" + wlcctl::conformance::attributePage() + "\n";
    // With begin 80 and end 200 this takes the 119 characters from 81 to 199, leaving out both
    // markers.
    const std::string found = page.substr(begin + 1, end - begin - 1);
    if (mode == "--write") {
        std::ofstream out(path, std::ios::trunc);
        // Both markers are written back, so a later run finds the section again.
        out << page.substr(0, begin + 1) << wanted << page.substr(end);
        return out ? 0 : 1;
    }
    if (found == wanted) {
        std::cout << path << ": the tables are those of the attribute table\n";
        return 0;
    }
    std::istringstream a(found);
    std::istringstream b(wanted);
    std::string lineA;
    std::string lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        // Both sides are read before either is tested, which keeps them in step when one ends
        // first.
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) break;
        if (!moreA || !moreB || lineA != lineB) {
            std::cerr << path << ": the tables differ from the attribute table at their line " << line
                      << ":\n  page:  " << (moreA ? lineA : "(end)")
                      << "\n  table: " << (moreB ? lineB : "(end)")
                      << "\nregenerate them: attribute_page --write " << path << "\n";
            break;
        }
    }
    return 1;
}
