// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "faults.h"

#include "fault_quirk_list.h"

#include <cerrno>
#include <cstdlib>

namespace wlcsim {

namespace {

// Keeps the simulator's switchable faults: turns command words into fields of a Faults object,
// turns those fields back into command lines, and clears them again. The rows of faultTable()
// drive all three directions, with member pointers saying which field a row owns, so setOne,
// describeOne and clearFault have one case per kind of argument, not per fault. A limited fault
// also has an entry in usesLeft; used() counts it down and calls clearFault at zero. Functions
// that return a string report an error in it, with "" for success, and a rejected setFault leaves
// the Faults object as it was.
struct ErrnoName {
    int value;
    const char *name;
};

const ErrnoName kErrnos[] = {
    {EPERM, "EPERM"},         {ENOENT, "ENOENT"}, {EIO, "EIO"},       {ENXIO, "ENXIO"},
    {EAGAIN, "EAGAIN"},       {EACCES, "EACCES"}, {EFAULT, "EFAULT"}, {EBUSY, "EBUSY"},
    {ENODEV, "ENODEV"},       {EINVAL, "EINVAL"}, {ENOSPC, "ENOSPC"}, {EOPNOTSUPP, "EOPNOTSUPP"},
    {ETIMEDOUT, "ETIMEDOUT"}, {EINTR, "EINTR"},   {ENOSYS, "ENOSYS"},
};

// Accepts a number only if the whole text is used up and it lies in min..max. An overflow needs no
// errno check: strtol then returns the largest or smallest long, which the callers' ranges
// exclude.
bool parseCount(const std::string &text, long min, long max, long *out) {
    if (text.empty()) return false;
    char *end = nullptr;
    // Base 0 takes the C prefixes, so "16", "0x10" and "020" all give 16.
    long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
}

// Optional numeric argument at words[1].
std::string optionalCount(const std::vector<std::string> &words, long def, long min, long max, int *out) {
    // Starting from the default lets a lone fault name skip parseCount, so the default is not held
    // to min..max.
    long v = def;
    if (words.size() > 2) return "too many arguments for " + words[0];
    if (words.size() == 2 && !parseCount(words[1], min, max, &v))
        return "bad number '" + words[1] + "' for " + words[0];
    *out = static_cast<int>(v);
    return "";
}

// Needs a non-empty list, because the error message reads words[0].
std::string noArgs(const std::vector<std::string> &words, bool *flag) {
    if (words.size() != 1) return words[0] + " takes no argument";
    *flag = true;
    return "";
}

}  // namespace

// Names are tried first and must match in case; then a number in 1..4095 is taken, so "0" is
// refused. The output is left alone on failure, which lets setOne keep its preset EIO.
bool parseErrno(const std::string &text, int *err) {
    for (const ErrnoName &e : kErrnos) {
        if (text == e.name) {
            *err = e.value;
            return true;
        }
    }
    long v = 0;
    if (parseCount(text, 1, 4095, &v)) {
        *err = static_cast<int>(v);
        return true;
    }
    return false;
}

// An error outside kErrnos comes back as decimal digits, which parseErrno can read again;
// describe() lines therefore stay usable as commands.
std::string errnoName(int err) {
    for (const ErrnoName &e : kErrnos)
        if (e.value == err) return e.name;
    return std::to_string(err);
}

const std::vector<FaultEntry> &faultTable() {
    // The rows of fault_quirk_list.h; what a fault does (its ABOUT) is the
    // test bed's and the manual page's to say.
#define WLCSIM_FAULT_ENTRY(name, args, about, takes, flag, number, fallback, min, max) \
    {name, args, FaultArgs::takes, flag, number, fallback, min, max},
    // Built once, on the first call, and never changed, so the pointers findFault hands out stay
    // valid.
    static const std::vector<FaultEntry> table = {WLCSIM_FAULT_LIST(WLCSIM_FAULT_ENTRY)};
#undef WLCSIM_FAULT_ENTRY
    return table;
}

namespace {

// Returns null for an unknown name; both callers turn that into an "unknown fault" message.
const FaultEntry *findFault(const std::string &name) {
    for (const FaultEntry &entry : faultTable())
        if (name == entry.name) return &entry;
    return nullptr;
}

// Every fault off: a fault's fields as they are before it is set and after
// it is cleared.
const Faults &allOff() {
    static const Faults off;
    return off;
}

// A fault of a number is on when its switch is, or else when its number
// differs from the one it has when off.
bool isOn(const Faults &f, const FaultEntry &entry) {
    // The switch wins where a fault has both, because its number may then equal the off value and
    // still be on. Without a switch, a number equal to the off value reads as off: errorFrame is
    // off at -1, so code 0 counts as on.
    if (entry.flag) return f.*entry.flag;
    return f.*entry.number != allOff().*entry.number;
}

std::string usage(const FaultEntry &entry) { return std::string("usage: ") + entry.name + " " + entry.args; }

// Sets the fault `entry` names from words ("NAME [ARGS]").
std::string setOne(Faults &f, const FaultEntry &entry, const std::vector<std::string> &words,
                   bool (*isAttr)(const std::string &, void *), void *ctx) {
    // The row has to match its kind: kNone needs a flag member, kCount and kCode need a number
    // member, and neither is checked for null here.
    switch (entry.takes) {
    case FaultArgs::kNone: return noArgs(words, &(f.*entry.flag));
    case FaultArgs::kCode:
        // Exactly two words get past this test, so the shared code below never uses the fallback
        // for a kCode fault.
        if (words.size() != 2) return usage(entry);
        [[fallthrough]];
    case FaultArgs::kCount: {
        int value = 0;
        std::string err = optionalCount(words, entry.fallback, entry.min, entry.max, &value);
        if (!err.empty()) return err;
        f.*entry.number = value;
        // Switched on only after the number was accepted, so a bad number cannot leave the fault
        // half set.
        if (entry.flag) f.*entry.flag = true;
        return "";
    }
    case FaultArgs::kAttribute:
        if (words.size() != 2) return usage(entry);
        if (!isAttr(words[1], ctx)) return "unknown attribute '" + words[1] + "'";
        f.missing.insert(words[1]);
        return "";
    case FaultArgs::kAttributeErrno: {
        if (words.size() < 2 || words.size() > 3) return usage(entry);
        if (!isAttr(words[1], ctx)) return "unknown attribute '" + words[1] + "'";
        int err = EIO;
        if (words.size() == 3 && !parseErrno(words[2], &err))
            return "unknown error number '" + words[2] + "'";
        // Assignment replaces an earlier errno for the same attribute, so each attribute has one
        // refusal at a time.
        f.refuse[words[1]] = err;
        return "";
    }
    }
    return "";
}

// Appends the lines of the fault `entry` names, each with its uses left.
void describeOne(const Faults &f, const FaultEntry &entry, std::vector<std::string> *out) {
    auto add = [&](const std::string &key, const std::string &line) {
        // The key has to be spelled as setFault() stores it: the fault name alone, or name, blank
        // and attribute for kAttributeErrno. With 2 uses left under "refuse txlen" the line
        // becomes "times 2 refuse txlen ...", with 1 left "once refuse txlen ...".
        auto left = f.usesLeft.find(key);
        if (left == f.usesLeft.end())
            out->push_back(line);
        else
            out->push_back((left->second == 1 ? "once " : "times " + std::to_string(left->second) + " ") +
                           line);
    };
    const std::string name = entry.name;
    switch (entry.takes) {
    case FaultArgs::kNone:
        if (f.*entry.flag) add(name, name);
        return;
    case FaultArgs::kCount:
    case FaultArgs::kCode:
        // A negative number is wrong_type's "none given".
        if (isOn(f, entry))
            add(name, f.*entry.number < 0 ? name : name + " " + std::to_string(f.*entry.number));
        return;
    case FaultArgs::kAttribute:
        for (const std::string &attr : f.missing)
            add(name, name + " " + attr);
        return;
    case FaultArgs::kAttributeErrno:
        for (const auto &r : f.refuse)
            add(name + " " + r.first, name + " " + r.first + " " + errnoName(r.second));
        return;
    }
}

}  // namespace

std::vector<std::string> Faults::describe() const {
    std::vector<std::string> out;
    for (const FaultEntry &entry : faultTable())
        describeOne(*this, entry, &out);
    return out;
}

void Faults::used(const std::string &key) {
    auto left = usesLeft.find(key);
    // A fault without a count is left alone. From a count of 2, the first use leaves 1 and
    // returns; the second reaches 0 and goes on to clear the fault.
    if (left == usesLeft.end() || --left->second > 0) return;
    usesLeft.erase(left);
    std::vector<std::string> words;
    // Splits the key back into the words clearFault() expects: "refuse txlen" becomes "refuse" and
    // "txlen", so only that attribute's refusal ends. A key without a blank gives one word.
    size_t blank = key.find(' ');
    words.push_back(key.substr(0, blank));
    if (blank != std::string::npos) words.push_back(key.substr(blank + 1));
    clearFault(*this, words);
}

std::string setFault(Faults &f, const std::vector<std::string> &words,
                     bool (*isAttr)(const std::string &, void *), void *ctx) {
    // "once NAME ..." and "times N NAME ...": the fault clears itself after
    // that many uses.
    long uses = 0;
    // Counts the prefix words to drop: 1 for "once", 2 for "times N", 0 for a plain fault. A zero
    // in uses means no limit.
    size_t skip = 0;
    if (!words.empty() && words[0] == "once") {
        uses = 1;
        skip = 1;
    } else if (!words.empty() && words[0] == "times") {
        if (words.size() < 3 || !parseCount(words[1], 1, 1000000, &uses))
            return "usage: times N FAULT (N 1..1000000)";
        skip = 2;
    }
    const std::vector<std::string> rest(words.begin() + static_cast<long>(skip), words.end());
    if (uses > 0 && rest.empty()) return "usage: once FAULT";
    if (rest.empty()) return "fault needs a name";
    const FaultEntry *entry = findFault(rest[0]);
    if (!entry) return "unknown fault '" + rest[0] + "'";
    // An attribute that comes and goes is timed with "at", not counted.
    if (uses > 0 && entry->takes == FaultArgs::kAttribute)
        return rest[0] + " cannot be limited to a number of uses (time it with at)";
    std::string err = setOne(f, *entry, rest, isAttr, ctx);
    if (!err.empty()) return err;
    // Refusals are counted per attribute, so each needs its own key; rest[1] exists because setOne
    // has already checked the word count. Setting a fault again without a prefix drops its old
    // count and makes it last until cleared.
    const std::string key = entry->takes == FaultArgs::kAttributeErrno ? rest[0] + " " + rest[1] : rest[0];
    if (uses > 0)
        f.usesLeft[key] = static_cast<int>(uses);
    else
        f.usesLeft.erase(key);
    return "";
}

std::string clearFault(Faults &f, const std::vector<std::string> &words) {
    if (words.empty()) {
        f = Faults();
        return "";
    }
    const std::string &name = words[0];
    const FaultEntry *entry = findFault(name);
    // An unknown name is treated as taking no argument, so its word count is checked before the
    // name is reported as unknown.
    const FaultArgs takes = entry ? entry->takes : FaultArgs::kNone;
    if (takes == FaultArgs::kAttribute || takes == FaultArgs::kAttributeErrno) {
        // "clear NAME ATTR" clears one attribute's, "clear NAME" every one.
        if (words.size() > 2) return "usage: clear " + name + " [ATTR]";
        // No usesLeft entry has to go here, since setFault() refuses a count for this kind.
        if (takes == FaultArgs::kAttribute) {
            if (words.size() == 2)
                f.missing.erase(words[1]);
            else
                f.missing.clear();
        } else if (words.size() == 2) {
            f.refuse.erase(words[1]);
            f.usesLeft.erase(name + " " + words[1]);
        } else {
            // The counts are found through the attribute names in refuse, so they must be erased
            // before that map is emptied.
            for (const auto &r : f.refuse)
                f.usesLeft.erase(name + " " + r.first);
            f.refuse.clear();
        }
        return "";
    }
    if (words.size() != 1) return "usage: clear " + name;
    if (!entry) return "unknown fault '" + name + "'";
    f.usesLeft.erase(name);
    // A row may own a flag, a number or both; each one present goes back to its value in a fresh
    // Faults, which for a number need not be 0.
    if (entry->flag) f.*entry->flag = allOff().*entry->flag;
    if (entry->number) f.*entry->number = allOff().*entry->number;
    return "";
}

}  // namespace wlcsim
