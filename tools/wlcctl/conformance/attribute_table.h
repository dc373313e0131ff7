// Every attribute the library uses: where it lives, the access it needs and
// what the library does when it is not there.
#pragma once

#include <vector>

namespace wlcctl::conformance {

enum class Directory { kDevice, kPowerSupply, kFanLevel };

// What the library does with the attribute.
enum class Access {
    kRead,       // opens and reads
    kOpenRead,   // opens for reading; not read here (rxdata: a read may count as the discard read)
    kWrite,      // opens for writing
    kReadWrite,  // writes, then reads back (authstart); both opens
};

struct AttributeSpec {
    const char *name;
    Directory directory;
    Access access;
    bool optional;          // absence is a normal case for the library
    const char *withoutIt;  // what the library does when it cannot open it
};

const std::vector<AttributeSpec> &attributeTable();

}  // namespace wlcctl::conformance
