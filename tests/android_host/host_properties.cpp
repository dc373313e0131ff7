#include "host_properties.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <cutils/properties.h>

namespace {

// Looked up by the caller's text itself (std::less<>): property_get takes
// no heap, as cases call set-up with the allocator exhausted.
using PropertyTable = std::map<std::string, std::string, std::less<>>;

PropertyTable &table() {
    static PropertyTable properties;
    return properties;
}

// Copies at most PROPERTY_VALUE_MAX - 1 characters and the NUL.
int store(char *value, const char *text) {
    size_t length = strnlen(text, PROPERTY_VALUE_MAX - 1);
    memcpy(value, text, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

extern "C" void wlcHostSetProperty(const char *name, const char *value) {
    if (value == nullptr) {
        auto found = table().find(name);
        if (found != table().end()) table().erase(found);
    } else {
        table()[name] = value;
    }
}

extern "C" void wlcHostClearProperties(void) { table().clear(); }

extern "C" int property_get(const char *key, char *value, const char *default_value) {
    auto found = key != nullptr ? table().find(key) : table().end();
    if (found != table().end() && !found->second.empty()) return store(value, found->second.c_str());
    if (default_value != nullptr) return store(value, default_value);
    value[0] = '\0';
    return 0;
}
