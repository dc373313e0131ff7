// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "command_words.h"

#include <cctype>

#include "context/command_error.h"

namespace wlcctl {
namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::vector<std::string> splitCommandWords(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // also true for an empty quoted word ('')
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (isBlank(c)) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != c; ++j) {
                if (c == '"' && line[j] == '\\' && j + 1 < line.size() &&
                    (line[j + 1] == '"' || line[j + 1] == '\\')) {
                    ++j;
                }
                word.push_back(line[j]);
            }
            if (j >= line.size()) {
                throw UsageError(std::string("unterminated ") + (c == '"' ? "\"" : "'") + " quote");
            }
            inWord = true;
            i = j + 1;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) throw UsageError("\\ at the end of the line");
            word.push_back(line[i + 1]);
            inWord = true;
            i += 2;
        } else {
            word.push_back(c);
            inWord = true;
            ++i;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace wlcctl
