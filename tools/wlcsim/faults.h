// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The faults that can be switched on at run time, and the parser of the
// fault commands shared by the control file and scenario files.
#ifndef WLCSIM_FAULTS_H
#define WLCSIM_FAULTS_H

#include <map>
#include <set>
#include <string>
#include <vector>

namespace wlcsim {

struct Faults {
    std::map<std::string, int> refuse;  // attribute name -> errno of a refused write
    std::set<std::string> missing;      // attribute names that are absent
    bool txdoneNever = false;
    bool rxdoneNever = false;
    int spuriousTxdone = 0;
    int spuriousRxdone = 0;
    bool badCrc = false;
    bool wrongSeq = false;
    bool wrongType = false;
    int wrongTypeValue = -1;  // the answer's type; -1: the request's type + 1
    bool badLength = false;
    int trailingBytes = 0;
    int errorFrame = -1;  // error code, -1 when off
    int rxlenExcess = 0;
    bool rxlenNoDigits = false;
    bool wpcNotReady = false;
    bool authstartBusy = false;
    // Faults set with "once" or "times N": key ("bad_crc", "refuse txlen")
    // -> uses left. Others stay until cleared.
    std::map<std::string, int> usesLeft;

    // One line per active fault, in the command form that sets it (with
    // "once" or "times N" for the uses left), in the order of faultTable().
    std::vector<std::string> describe() const;

    // The fault with this key has just changed what happened; a fault
    // limited to a number of uses is cleared after its last one.
    void used(const std::string &key);
};

// How the "fault" command reads a fault's arguments, and so what it sets.
enum class FaultArgs {
    kNone,            // no argument: switches `flag` on
    kCount,           // an optional number, min..max, `fallback` when left out
    kCode,            // one number, min..max, required
    kAttribute,       // ATTR: the attribute is absent (Faults::missing)
    kAttributeErrno,  // ATTR [ERRNO]: writes to it fail (Faults::refuse), EIO by default
};

// One fault of the "fault" command: its name, the arguments it takes as
// --list-faults prints them ("ATTR [ERRNO]", "[N]", "" for none), and what
// setting, clearing and describing it need. A fault is off as a fresh Faults
// has it; clearing it restores its fields to that.
struct FaultEntry {
    const char *name;
    const char *args;
    FaultArgs takes;
    bool Faults::*flag = nullptr;   // the fault's switch: kNone, and a kCount beside its number
    int Faults::*number = nullptr;  // where kCount and kCode put their number
    int fallback = 0;               // kCount: the number when none is given
    int min = 0;                    // kCount, kCode: the numbers accepted
    int max = 0;
};

// Every fault, in the order of the manual page: the one list that setFault(),
// clearFault(), Faults::describe() and --list-faults work from. The test bed
// and the Python package are checked against it.
const std::vector<FaultEntry> &faultTable();

// Apply "[once | times N] NAME [ARGS]". `isAttr` says whether a name is a
// known attribute. Returns an error message, or "" on success.
std::string setFault(Faults &faults, const std::vector<std::string> &words,
                     bool (*isAttr)(const std::string &, void *), void *ctx);

// "clear" with no words clears everything; "NAME [ATTR]" clears one fault.
std::string clearFault(Faults &faults, const std::vector<std::string> &words);

// errno names used in commands and the trace ("EBUSY"); numbers for others.
bool parseErrno(const std::string &text, int *err);
std::string errnoName(int err);

}  // namespace wlcsim

#endif
