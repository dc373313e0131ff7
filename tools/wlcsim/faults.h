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
    // "once" or "times N" for the uses left).
    std::vector<std::string> describe() const;

    // The fault with this key has just changed what happened; a fault
    // limited to a number of uses is cleared after its last one.
    void used(const std::string &key);

private:
    void describeRest(std::vector<std::string> *out) const;
};

// One fault of the "fault" command: its name and the arguments it takes
// ("ATTR [ERRNO]", "[N]", "" for none), as --list-faults prints them.
struct FaultSpec {
    const char *name;
    const char *args;
};

// Every fault setFault() knows, in the order of the manual page. The test
// bed and the Python package are checked against this list.
const std::vector<FaultSpec> &faultSpecs();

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
