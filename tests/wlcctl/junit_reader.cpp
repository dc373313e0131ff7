// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "junit_reader.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>

namespace wlcctltest {
namespace {

// Parses a whole JUnit text with one call to expat and collects its start tags in a JunitDocument.
// readJunit passes the document to the parser as user data, onStart fills it in as tags arrive,
// and attribute looks up a value, giving "" for one that is absent. Cases read before a syntax
// error stay in the result beside wellFormed = false.
std::string attribute(const XML_Char **attributes, const char *name) {
    for (size_t i = 0; attributes[i] != nullptr; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return "";
}

void onStart(void *data, const XML_Char *element, const XML_Char **attributes) {
    auto *document = static_cast<JunitDocument *>(data);
    const std::string name = element;
    if (name == "testsuite") {
        document->declaredTests = std::strtoul(attribute(attributes, "tests").c_str(), nullptr, 10);
        document->declaredFailures = std::strtoul(attribute(attributes, "failures").c_str(), nullptr, 10);
        document->declaredSkipped = std::strtoul(attribute(attributes, "skipped").c_str(), nullptr, 10);
    } else if (name == "testcase") {
        // Counts as passed until a failure or skipped tag, which comes after its testcase tag,
        // overwrites the result through cases.back().
        document->cases.push_back(
            {attribute(attributes, "classname"), attribute(attributes, "name"), "passed", ""});
    } else if ((name == "failure" || name == "skipped") && !document->cases.empty()) {
        document->cases.back().result = name;
        document->cases.back().message = attribute(attributes, "message");
    }
}

void onEnd(void *, const XML_Char *) {}

}  // namespace

JunitDocument readJunit(const std::string &xml) {
    JunitDocument document;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &document);
    XML_SetElementHandler(parser, onStart, onEnd);
    // The last argument, 1, tells expat that no more input follows, so XML cut short is an error
    // too.
    document.wellFormed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    if (!document.wellFormed) document.error = XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return document;
}

}  // namespace wlcctltest
