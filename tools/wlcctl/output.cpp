/*
 * Sends command results to stdout and errors to stderr; reportFailure prints the error line first,
 * adds the status to the caller's details for --json, and hands back the exit code.
 */
#include "output.h"

#include <iostream>

#include "context.h"
#include "status_names.h"

namespace wlcctl {

void printJson(const nlohmann::json& document) {
  std::cout << document.dump() << std::endl;
}

void printLine(const std::string& line) { std::cout << line << std::endl; }

void printError(const std::string& message) {
  std::cerr << "wlcctl: " << message << std::endl;
}

nlohmann::json withStatus(nlohmann::json object, int32_t status) {
  object["status"] = status;
  const char* name = statusName(status);
  // The null check comes first because a JSON string cannot be built from a null pointer.
  object["status_name"] = name != nullptr ? nlohmann::json(name) : nlohmann::json(nullptr);
  return object;
}

int reportFailure(const Context& context, const std::string& what, int32_t status,
                  nlohmann::json details) {
  printError(what + ": " + describeStatus(status));
  if (context.options.json) printJson(withStatus(std::move(details), status));
  return exitCodeFor(status);
}

}  // namespace wlcctl
