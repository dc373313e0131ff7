// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The charger driver's behaviour behind its attributes: what a store to each
// writable attribute does, what a read shows, and the timed course of one
// transmission (txdone rising, the pad answering, rxdone rising).
#ifndef WLCSIM_DRIVER_MODEL_H
#define WLCSIM_DRIVER_MODEL_H

#include <cstdint>
#include <map>
#include <string>

#include "attr_store.h"
#include "faults.h"
#include "pad_model.h"
#include "quirks.h"
#include "scheduler.h"
#include "trace.h"

namespace wlcsim {

struct DriverCounters {
    uint64_t transmissions = 0;
    uint64_t answers = 0;
    uint64_t authMessages = 0;
    uint64_t ccresets = 0;
};

class DriverModel {
public:
    DriverModel(AttrStore &store, Faults &faults, PadScript &script, Scheduler &scheduler, Trace &trace);

    // A write of `data` to a writable attribute; 0 or a negative errno.
    // Called with the simulator lock held, as every method here.
    int store(Attribute &attr, const std::string &data);

    // A store that a replayed recording accepted: what the driver shows of
    // it, in its attributes and its trace (the stored value, the start of
    // a transmission, a channel reset), without the course of a
    // transmission that would follow: the recording raises the flags.
    void playedStore(Attribute &attr, const std::string &data);
    // The recorded pad's answer, as the replay raises rxdone for it: the
    // pad event and the answer's rxdata and, when known, rxlen.
    void playedAnswer(const std::string &rxdata, const std::string *rxlen);

    // What a read of `attr` returns now. `fromStart` is a read at offset 0,
    // the one that runs the driver's show function (and so uses a fault);
    // reads further on continue its text.
    std::string show(const Attribute &attr, bool fromStart);

    // Starts what runs for the whole life of the driver (the timer of the
    // spurious-wakes quirk); once the scheduler runs events.
    void startTimers();

    // Cancels any transmission in progress and zeroes the counters.
    void reset();
    // Cancels any transmission in progress (its txdone, answer and rxdone
    // never come) and forgets the stream and authtype written for the next.
    void cancel();

    int txdoneDelayMs = 5;
    int rxdoneDelayMs = 10;
    DriverCounters counters;
    // A send is going out: from an accepted txlen until txdone rises or the
    // channel is reset. A txlen meanwhile is refused with EBUSY.
    bool sending() const { return sending_; }
    // The rules this driver breaks (set once at start-up).
    Quirks quirks;

private:
    int startTransmission(const std::string &data);
    // The part of a transmission's start that shows: txlen, both flags
    // lowered, the tx event. Returns the transmission's generation.
    uint64_t beginTransmission(const std::string &text, unsigned long long len);
    std::string showQuirky(const Attribute &attr) const;
    void channelReset();
    void clearFlagsAfterReset();
    void spuriousTick();
    void scheduleSpurious(Attribute &flag, int delayMs, int count, uint64_t gen);
    void txdoneRise(uint64_t gen);
    void deliverAnswer(uint64_t gen);

    AttrStore &store_;
    Faults &faults_;
    PadScript &script_;
    Scheduler &scheduler_;
    Trace &trace_;

    uint64_t generation_ = 0;  // bumped by each transmission and reset; stale events are dropped
    int pendingStream_ = -1;   // stream written since the last transmission, -1 if none
    bool pendingAuthtype_ = false;
    std::string request_;
    bool requestIsAuth_ = false;
    bool sending_ = false;    // from an accepted txlen until txdone rises or a reset
    bool txdoneDue_ = false;  // while sending_: its txdone is scheduled (not txdone_never)
};

}  // namespace wlcsim

#endif
