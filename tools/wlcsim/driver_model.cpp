// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "driver_model.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace wlcsim {

namespace {

// Drops one trailing line end, as sysfs store handlers commonly accept
// "echo VALUE > attr".
std::string chomp(const std::string &s) {
    // Just one line end goes: "1\n\n" becomes "1\n", which a comparison with "1" still refuses.
    if (!s.empty() && s.back() == '\n') return s.substr(0, s.size() - 1);
    return s;
}

bool parseUnsigned(const std::string &text, int base, unsigned long long *out) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into the largest value,
    // so these are refused before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    char *end = nullptr;
    // strtoull sets errno on overflow but never clears it; an old value left here would refuse a
    // good number.
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, base);
    // Text after the digits, as in "12x", is refused too, and *out then keeps its old value.
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

bool validFwUpdateText(const std::string &text) {
    std::istringstream in(text);
    std::string word;
    int count = 0;
    while (in >> word) {
        char *end = nullptr;
        errno = 0;
        long long v = std::strtoll(word.c_str(), &end, 10);
        // The range joins the signed and unsigned 32-bit ones, so -1 and 4294967295 both pass.
        if (errno != 0 || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
        ++count;
    }
    return count == 8 || count == 12;
}

}  // namespace

// The model keeps references, and the events it schedules capture `this`: the five objects must
// outlive it, and it must outlive any event still waiting to run.
DriverModel::DriverModel(AttrStore &store, Faults &faults, PadScript &script, Scheduler &scheduler,
                         Trace &trace)
    : store_(store), faults_(faults), script_(script), scheduler_(scheduler), trace_(trace) {}

void DriverModel::reset() {
    // Delays and quirks are settings and survive a reset; the counters and the transmission state
    // do not.
    cancel();
    counters = DriverCounters();
}

void DriverModel::cancel() {
    // Events already handed to the scheduler stay there. Each carries the generation it was made
    // for and does nothing once that number has moved on.
    ++generation_;
    sending_ = false;
    pendingStream_ = -1;
    pendingAuthtype_ = false;
    request_.clear();
}

std::string DriverModel::show(const Attribute &attr, bool fromStart) {
    if (attr.name == "wpc_ready" && faults_.wpcNotReady) {
        // A read continued at a later offset belongs to the same show, so the fault counts as used
        // once per read from the start.
        if (fromStart) faults_.used("wpc_not_ready");
        return "0\n";
    }
    return showQuirky(attr);
}

std::string DriverModel::showQuirky(const Attribute &attr) const {
    const bool flag = attr.name == "txdone" || attr.name == "rxdone";
    if (flag && quirks.has(Quirk::FlagText) && !attr.value.empty())
        return attr.value[0] == '1' ? "Y\n" : "N\n";
    if (attr.name == "serial_number" && quirks.has(Quirk::SerialNoLineEnd)) return chomp(attr.value);
    if (attr.name == "rxlen" && (quirks.has(Quirk::RxlenHex) || quirks.has(Quirk::RxlenOverstated))) {
        unsigned long long n = 0;
        // A zero, or a text that is no decimal number such as "n/a", is shown as stored: neither
        // quirk applies to it.
        if (!parseUnsigned(chomp(attr.value), 10, &n) || n == 0) return attr.value;
        if (quirks.has(Quirk::RxlenOverstated)) n += 4;
        char text[32];
        // Both quirks can be on together: a stored "10\n" is raised to 14 and shown as "e\n".
        snprintf(text, sizeof text, quirks.has(Quirk::RxlenHex) ? "%llx\n" : "%llu\n", n);
        return text;
    }
    return attr.value;
}

int DriverModel::store(Attribute &attr, const std::string &data) {
    const std::string text = chomp(data);
    unsigned long long n = 0;

    if (attr.name == "txdata") {
        // The bytes are kept as written, without chomp: a last byte 0x0a may be part of the
        // message, and txlen is checked against the full size.
        store_.set(attr, data, true);
        return 0;
    }
    // Passed with its line end, which the txlen-needs-newline quirk has to see.
    if (attr.name == "txlen") return startTransmission(data);
    if (attr.name == "ccreset") {
        if (text != "1" || (quirks.has(Quirk::CcresetNeedsNewline) && data != "1\n")) return -EINVAL;
        store_.set(attr, data, true);
        channelReset();
        return 0;
    }
    if (attr.name == "stream" || attr.name == "authtype") {
        if (!parseUnsigned(text, 16, &n) || n > 0xFFFFFFFFull) return -EINVAL;
        store_.set(attr, data, true);
        // Either value waits here for the next transmission, which uses it up; a second write
        // before then replaces the first.
        if (attr.name == "stream")
            pendingStream_ = static_cast<int>(n);
        else
            pendingAuthtype_ = (n == 1);
        return 0;
    }
    if (attr.name == "authstart") {
        if (text != "1") return -EINVAL;
        store_.set(attr, faults_.authstartBusy ? "B\n" : "1\n", true);
        if (faults_.authstartBusy) faults_.used("authstart_busy");
        return 0;
    }
    if (attr.name == "features") {
        unsigned long long id = 0, value = 0;
        // The text is "ID:VALUE", both hexadecimal. It is split at the first colon, so "1:2:3"
        // fails when "2:3" is parsed.
        size_t colon = text.find(':');
        if (colon == std::string::npos || !parseUnsigned(text.substr(0, colon), 16, &id) ||
            !parseUnsigned(text.substr(colon + 1), 16, &value))
            return -EINVAL;
        // The current lines are the table: replace the pair with this id or
        // append a new one, keeping the order in which ids first came.
        std::vector<std::pair<unsigned long long, unsigned long long>> pairs;
        std::istringstream current(attr.value);
        std::string line;
        bool replaced = false;
        while (std::getline(current, line)) {
            unsigned long long lid = 0, lvalue = 0;
            size_t c = line.find(':');
            if (c == std::string::npos || !parseUnsigned(line.substr(0, c), 16, &lid) ||
                !parseUnsigned(line.substr(c + 1), 16, &lvalue))
                continue;
            // With "1:5\n2:0\n" stored, writing "1:7" gives "1:7\n2:0\n", while writing "a:1" adds
            // "a:1\n" at the end.
            if (lid == id) {
                lvalue = value;
                replaced = true;
            }
            pairs.emplace_back(lid, lvalue);
        }
        if (!replaced) pairs.emplace_back(id, value);
        std::string lines;
        // Two 64-bit numbers take at most 16 hexadecimal digits each; with the colon, line end and
        // terminator that is 35 bytes.
        char buf[40];
        for (const auto &pr : pairs) {
            snprintf(buf, sizeof buf, "%llx:%llx\n", pr.first, pr.second);
            lines += buf;
        }
        store_.set(attr, lines, true);
        return 0;
    }
    if (attr.name == "qiid") {
        if (!parseUnsigned(text, 10, &n) || n > 65535) return -EINVAL;
        store_.set(attr, data, true);
        return 0;
    }
    if (attr.name == "fwupdate_data") {
        if (!validFwUpdateText(text)) return -EINVAL;
        store_.set(attr, data, true);
        return 0;
    }
    // Every refusal in this method returns before anything is stored; playedStore() relies on that
    // when it stores a refused text itself.
    return -EACCES;
}

int DriverModel::startTransmission(const std::string &data) {
    const std::string text = chomp(data);
    unsigned long long len = 0;
    Attribute *txdata = store_.byName("txdata");
    if (quirks.has(Quirk::TxlenNeedsNewline) && (data.empty() || data.back() != '\n')) return -EINVAL;
    // The length is hexadecimal ("10" is 16 bytes) and may not exceed what txdata holds, so txdata
    // must be written first. This check precedes the busy one: a bad length during a send gives
    // EINVAL, not EBUSY.
    if (!parseUnsigned(text, 16, &len) || len == 0 || len > txdata->value.size()) return -EINVAL;
    // One send at a time: a length written while the last one is still
    // going out is refused, unless this driver replaces the send.
    if (sending_ && !quirks.has(Quirk::NoEbusy)) return -EBUSY;
    sending_ = true;
    const uint64_t gen = beginTransmission(text, len);
    Attribute &txdone = *store_.byName("txdone");

    if (faults_.spuriousTxdone > 0) {
        scheduleSpurious(txdone, txdoneDelayMs, faults_.spuriousTxdone, gen);
        faults_.used("spurious_txdone");
    }
    // channelReset() needs this to tell a send that will finish from one that never will. With
    // txdone_never, sending_ stays set, so later lengths get EBUSY until a reset or cancel()
    // clears it.
    txdoneDue_ = !faults_.txdoneNever;
    if (faults_.txdoneNever)
        faults_.used("txdone_never");
    else
        scheduler_.after(txdoneDelayMs, [this, gen] { txdoneRise(gen); });
    return 0;
}

uint64_t DriverModel::beginTransmission(const std::string &text, unsigned long long len) {
    store_.set(*store_.byName("txlen"), text, true);
    // The new number also makes the events of a replaced send stale, as well as an answer still on
    // its way.
    const uint64_t gen = ++generation_;
    store_.set(*store_.byName("txdone"), "0\n");
    if (!quirks.has(Quirk::StaleRxdone)) store_.set(*store_.byName("rxdone"), "0\n");

    // A copy, because the answer is worked out later from request_ and txdata may have been
    // rewritten by then.
    request_ = store_.byName("txdata")->value.substr(0, len);
    // A written stream wins over authtype: stream 0 followed by authtype 1 is still sent as
    // framed. Both are then forgotten, so the next transmission is framed unless one is written
    // again.
    requestIsAuth_ = pendingStream_ >= 0 ? pendingStream_ == 1 : pendingAuthtype_;
    pendingStream_ = -1;
    pendingAuthtype_ = false;
    ++counters.transmissions;
    if (requestIsAuth_) ++counters.authMessages;

    TraceEvent e = Trace::event("tx");
    e["mode"] = requestIsAuth_ ? "auth" : "framed";
    Trace::addBytes(e, request_);
    trace_.emit(e);
    return gen;
}

void DriverModel::playedStore(Attribute &attr, const std::string &data) {
    const std::string text = chomp(data);
    if (attr.name == "txlen") {
        // The recording accepted the length: as much of txdata goes out.
        unsigned long long len = 0;
        // A recorded length that does not parse stands for the whole of txdata; one that is too
        // large is cut to its size by substr.
        if (!parseUnsigned(text, 16, &len)) len = store_.byName("txdata")->value.size();
        // sending_ is not set and nothing is scheduled, so a replayed transmission never makes the
        // model busy.
        beginTransmission(text, len);
    } else if (attr.name == "ccreset") {
        store_.set(attr, data, true);
        channelReset();
    } else if (attr.name == "authstart") {
        store_.set(attr, "1\n", true);  // the recording says what it reads back
    } else if (store(attr, data) != 0) {
        store_.set(attr, data, true);  // a text the model would refuse; the recording took it
    }
}

void DriverModel::playedAnswer(const std::string &rxdata, const std::string *rxlen) {
    TraceEvent e = Trace::event("pad");
    e["what"] = "answer";
    Trace::addBytes(e, rxdata);
    trace_.emit(e);
    store_.set(*store_.byName("rxdata"), rxdata, true);
    // Without a recorded rxlen the attribute keeps its previous value.
    if (rxlen) store_.set(*store_.byName("rxlen"), *rxlen, true);
    ++counters.answers;
}

void DriverModel::scheduleSpurious(Attribute &flag, int delayMs, int count, uint64_t gen) {
    Attribute *f = &flag;
    for (int i = 1; i <= count; ++i) {
        // The wakes are spread evenly and come before the flag's own rise: a delay of 5 ms gives 2
        // ms for one wake, and 1, 2, 3 and 4 ms for four. The product is taken in long long so
        // that it cannot overflow an int.
        int at = static_cast<int>(static_cast<long long>(delayMs) * i / (count + 1));
        scheduler_.after(at, [this, f, gen] {
            if (gen == generation_) store_.touch(*f);
        });
    }
}

void DriverModel::txdoneRise(uint64_t gen) {
    if (gen != generation_) return;
    // From here a new txlen is accepted although the answer is still to come; sending it changes
    // the generation, and that answer is dropped.
    sending_ = false;
    store_.set(*store_.byName("txdone"), "1\n");
    if (faults_.spuriousRxdone > 0) {
        scheduleSpurious(*store_.byName("rxdone"), rxdoneDelayMs, faults_.spuriousRxdone, gen);
        faults_.used("spurious_rxdone");
    }
    // Faults are looked up when txdone rises, not when the length was written, so one set during
    // the send still takes effect.
    if (faults_.rxdoneNever)
        faults_.used("rxdone_never");
    else
        scheduler_.after(quirks.has(Quirk::SlowAnswer) ? kSlowAnswerMs : rxdoneDelayMs,
                         [this, gen] { deliverAnswer(gen); });
}

void DriverModel::deliverAnswer(uint64_t gen) {
    if (gen != generation_) return;
    PadAnswer answer = padAnswer(request_, requestIsAuth_, faults_, script_);
    TraceEvent e = Trace::event("pad");
    if (!answer.valid) {
        // No answer comes for such a request: rxdata, rxlen and rxdone stay as they are and the
        // answer is not counted.
        e["what"] = "invalid request";
        trace_.emit(e);
        return;
    }
    for (const std::string &fault : answer.faultsUsed)
        faults_.used(fault);
    e["what"] = "answer";
    Trace::addBytes(e, answer.rxdata);
    trace_.emit(e);
    // The answer and its length are in place before rxdone rises, so whoever that flag wakes finds
    // them complete.
    store_.set(*store_.byName("rxdata"), answer.rxdata, true);
    store_.set(*store_.byName("rxlen"), answer.rxlen, true);
    // A driver whose rxdone stays '1' still notifies each answer.
    store_.set(*store_.byName("rxdone"), "1\n", quirks.has(Quirk::StaleRxdone));
    ++counters.answers;
}

void DriverModel::channelReset() {
    // A send still going out is dropped: its txdone and answer never come,
    // unless this driver keeps it going (then it stays busy until txdone;
    // one that never goes out, txdone_never, is dropped all the same).
    const bool keepSend = sending_ && txdoneDue_ && quirks.has(Quirk::ResetKeepsSend);
    // Keeping the number keeps the send's scheduled events valid. Once txdone has risen sending_
    // is false, so an answer still waiting is dropped even with the reset-keeps-send quirk.
    const uint64_t gen = keepSend ? generation_ : ++generation_;
    if (!keepSend) sending_ = false;
    // Unlike cancel(), a channel reset leaves a stream or authtype written for the next
    // transmission in place.
    ++counters.ccresets;
    trace_.emit(Trace::event("ccreset"));
    if (!quirks.has(Quirk::SlowReset)) {
        clearFlagsAfterReset();
        return;
    }
    // Cleared later, unless a send has started since (it clears them itself).
    scheduler_.after(kSlowResetMs, [this, gen] {
        if (gen == generation_) clearFlagsAfterReset();
    });
}

void DriverModel::clearFlagsAfterReset() {
    store_.set(*store_.byName("txdone"), "0\n");
    if (!quirks.has(Quirk::ResetKeepsRxdone)) store_.set(*store_.byName("rxdone"), "0\n");
}

void DriverModel::startTimers() {
    // The quirks must be set before this call, as they are not looked at again for the timer.
    if (quirks.has(Quirk::SpuriousWakes)) scheduler_.after(kSpuriousWakeMs, [this] { spuriousTick(); });
}

void DriverModel::spuriousTick() {
    // A notification on both flags with their values unchanged, as a timer
    // that calls sysfs_notify would send.
    store_.touch(*store_.byName("txdone"));
    store_.touch(*store_.byName("rxdone"));
    // Each tick schedules the next and carries no generation, so neither cancel() nor reset()
    // stops the chain; a second startTimers() would add another one beside it.
    scheduler_.after(kSpuriousWakeMs, [this] { spuriousTick(); });
}

}  // namespace wlcsim
