// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// Interrupts the calling thread with SIGALRM every few milliseconds while
// alive, through a handler installed without SA_RESTART, so a blocking call
// in progress (poll, nanosleep) returns early with EINTR as it does when the
// service's process takes a signal.

namespace wlctest {

class SignalTimer {
public:
    explicit SignalTimer(int periodMs);
    ~SignalTimer();
    SignalTimer(const SignalTimer &) = delete;
    SignalTimer &operator=(const SignalTimer &) = delete;

    // Stops the signals now; further calls do nothing.
    void stop();
    // Signals delivered so far.
    int delivered() const;

private:
    bool running_ = false;
};

}  // namespace wlctest
