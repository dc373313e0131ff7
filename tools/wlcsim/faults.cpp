#include "faults.h"

#include <cerrno>
#include <cstdlib>

namespace wlcsim {

namespace {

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

bool parseCount(const std::string &text, long min, long max, long *out) {
    if (text.empty()) return false;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
}

// Optional numeric argument at words[1].
std::string optionalCount(const std::vector<std::string> &words, long def, long min, long max, int *out) {
    long v = def;
    if (words.size() > 2) return "too many arguments for " + words[0];
    if (words.size() == 2 && !parseCount(words[1], min, max, &v))
        return "bad number '" + words[1] + "' for " + words[0];
    *out = static_cast<int>(v);
    return "";
}

std::string noArgs(const std::vector<std::string> &words, bool *flag) {
    if (words.size() != 1) return words[0] + " takes no argument";
    *flag = true;
    return "";
}

}  // namespace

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

std::string errnoName(int err) {
    for (const ErrnoName &e : kErrnos)
        if (e.value == err) return e.name;
    return std::to_string(err);
}

std::vector<std::string> Faults::describe() const {
    std::vector<std::string> out;
    for (const auto &r : refuse)
        out.push_back("refuse " + r.first + " " + errnoName(r.second));
    describeRest(&out);
    // The limited ones carry their uses left, as "once" / "times N".
    for (std::string &line : out) {
        const bool byAttr = line.rfind("refuse ", 0) == 0;
        const std::string key = line.substr(0, byAttr ? line.rfind(' ') : line.find(' '));
        auto left = usesLeft.find(key);
        if (left != usesLeft.end())
            line = (left->second == 1 ? "once " : "times " + std::to_string(left->second) + " ") + line;
    }
    return out;
}

void Faults::describeRest(std::vector<std::string> *list) const {
    std::vector<std::string> &out = *list;
    for (const auto &m : missing)
        out.push_back("missing " + m);
    if (txdoneNever) out.push_back("txdone_never");
    if (rxdoneNever) out.push_back("rxdone_never");
    if (spuriousTxdone) out.push_back("spurious_txdone " + std::to_string(spuriousTxdone));
    if (spuriousRxdone) out.push_back("spurious_rxdone " + std::to_string(spuriousRxdone));
    if (badCrc) out.push_back("bad_crc");
    if (wrongSeq) out.push_back("wrong_seq");
    if (wrongType)
        out.push_back(wrongTypeValue < 0 ? "wrong_type" : "wrong_type " + std::to_string(wrongTypeValue));
    if (badLength) out.push_back("bad_length");
    if (trailingBytes) out.push_back("trailing_bytes " + std::to_string(trailingBytes));
    if (errorFrame >= 0) out.push_back("error_frame " + std::to_string(errorFrame));
    if (rxlenExcess) out.push_back("rxlen_excess " + std::to_string(rxlenExcess));
    if (rxlenNoDigits) out.push_back("rxlen_nodigits");
    if (wpcNotReady) out.push_back("wpc_not_ready");
    if (authstartBusy) out.push_back("authstart_busy");
}

void Faults::used(const std::string &key) {
    auto left = usesLeft.find(key);
    if (left == usesLeft.end() || --left->second > 0) return;
    usesLeft.erase(left);
    std::vector<std::string> words;
    size_t blank = key.find(' ');
    words.push_back(key.substr(0, blank));
    if (blank != std::string::npos) words.push_back(key.substr(blank + 1));
    clearFault(*this, words);
}

namespace {

std::string setUnlimitedFault(Faults &f, const std::vector<std::string> &words,
                              bool (*isAttr)(const std::string &, void *), void *ctx);

}  // namespace

std::string setFault(Faults &f, const std::vector<std::string> &words,
                     bool (*isAttr)(const std::string &, void *), void *ctx) {
    // "once NAME ..." and "times N NAME ...": the fault clears itself after
    // that many uses.
    long uses = 0;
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
    if (uses > 0 && rest[0] == "missing")
        return "missing cannot be limited to a number of uses (time it with at)";
    std::string err = setUnlimitedFault(f, rest, isAttr, ctx);
    if (!err.empty()) return err;
    const std::string key = rest[0] == "refuse" ? "refuse " + rest[1] : rest[0];
    if (uses > 0)
        f.usesLeft[key] = static_cast<int>(uses);
    else
        f.usesLeft.erase(key);
    return "";
}

namespace {

std::string setUnlimitedFault(Faults &f, const std::vector<std::string> &words,
                              bool (*isAttr)(const std::string &, void *), void *ctx) {
    if (words.empty()) return "fault needs a name";
    const std::string &name = words[0];
    if (name == "refuse") {
        if (words.size() < 2 || words.size() > 3) return "usage: refuse ATTR [ERRNO]";
        if (!isAttr(words[1], ctx)) return "unknown attribute '" + words[1] + "'";
        int err = EIO;
        if (words.size() == 3 && !parseErrno(words[2], &err))
            return "unknown error number '" + words[2] + "'";
        f.refuse[words[1]] = err;
        return "";
    }
    if (name == "missing") {
        if (words.size() != 2) return "usage: missing ATTR";
        if (!isAttr(words[1], ctx)) return "unknown attribute '" + words[1] + "'";
        f.missing.insert(words[1]);
        return "";
    }
    if (name == "txdone_never") return noArgs(words, &f.txdoneNever);
    if (name == "rxdone_never") return noArgs(words, &f.rxdoneNever);
    if (name == "spurious_txdone") return optionalCount(words, 1, 1, 1000, &f.spuriousTxdone);
    if (name == "spurious_rxdone") return optionalCount(words, 1, 1, 1000, &f.spuriousRxdone);
    if (name == "bad_crc") return noArgs(words, &f.badCrc);
    if (name == "wrong_seq") return noArgs(words, &f.wrongSeq);
    if (name == "wrong_type") {
        std::string err = optionalCount(words, -1, 0, 31, &f.wrongTypeValue);
        if (err.empty()) f.wrongType = true;
        return err;
    }
    if (name == "bad_length") return noArgs(words, &f.badLength);
    if (name == "trailing_bytes") return optionalCount(words, 2, 1, 512, &f.trailingBytes);
    if (name == "error_frame") {
        if (words.size() != 2) return "usage: error_frame CODE";
        return optionalCount(words, 0, 0, 255, &f.errorFrame);
    }
    if (name == "rxlen_excess") return optionalCount(words, 1, 1, 60000, &f.rxlenExcess);
    if (name == "rxlen_nodigits") return noArgs(words, &f.rxlenNoDigits);
    if (name == "wpc_not_ready") return noArgs(words, &f.wpcNotReady);
    if (name == "authstart_busy") return noArgs(words, &f.authstartBusy);
    return "unknown fault '" + name + "'";
}

}  // namespace

const std::vector<FaultSpec> &faultSpecs() {
    static const std::vector<FaultSpec> specs = {
        {"refuse", "ATTR [ERRNO]"},
        {"missing", "ATTR"},
        {"txdone_never", ""},
        {"rxdone_never", ""},
        {"spurious_txdone", "[N]"},
        {"spurious_rxdone", "[N]"},
        {"bad_crc", ""},
        {"wrong_seq", ""},
        {"wrong_type", "[TYPE]"},
        {"bad_length", ""},
        {"trailing_bytes", "[N]"},
        {"error_frame", "CODE"},
        {"rxlen_excess", "[N]"},
        {"rxlen_nodigits", ""},
        {"wpc_not_ready", ""},
        {"authstart_busy", ""},
    };
    return specs;
}

std::string clearFault(Faults &f, const std::vector<std::string> &words) {
    if (words.empty()) {
        f = Faults();
        return "";
    }
    const std::string &name = words[0];
    if (name == "refuse" || name == "missing") {
        if (words.size() > 2) return "usage: clear " + name + " [ATTR]";
        if (name == "refuse") {
            if (words.size() == 2) {
                f.refuse.erase(words[1]);
                f.usesLeft.erase("refuse " + words[1]);
            } else {
                for (const auto &r : f.refuse)
                    f.usesLeft.erase("refuse " + r.first);
                f.refuse.clear();
            }
        } else {
            if (words.size() == 2)
                f.missing.erase(words[1]);
            else
                f.missing.clear();
        }
        return "";
    }
    if (words.size() != 1) return "usage: clear " + name;
    f.usesLeft.erase(name);
    if (name == "txdone_never")
        f.txdoneNever = false;
    else if (name == "rxdone_never")
        f.rxdoneNever = false;
    else if (name == "spurious_txdone")
        f.spuriousTxdone = 0;
    else if (name == "spurious_rxdone")
        f.spuriousRxdone = 0;
    else if (name == "bad_crc")
        f.badCrc = false;
    else if (name == "wrong_seq")
        f.wrongSeq = false;
    else if (name == "wrong_type")
        f.wrongType = false;
    else if (name == "bad_length")
        f.badLength = false;
    else if (name == "trailing_bytes")
        f.trailingBytes = 0;
    else if (name == "error_frame")
        f.errorFrame = -1;
    else if (name == "rxlen_excess")
        f.rxlenExcess = 0;
    else if (name == "rxlen_nodigits")
        f.rxlenNoDigits = false;
    else if (name == "wpc_not_ready")
        f.wpcNotReady = false;
    else if (name == "authstart_busy")
        f.authstartBusy = false;
    else
        return "unknown fault '" + name + "'";
    return "";
}

}  // namespace wlcsim
