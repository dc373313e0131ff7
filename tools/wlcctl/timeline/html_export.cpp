#include "html_export.h"
namespace wlctimeline { std::string htmlPage(const std::vector<Capture> &) { return ""; } }
