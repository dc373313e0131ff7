// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "support/signal_timer.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace wlctest {

namespace {

volatile sig_atomic_t gDelivered = 0;
struct sigaction gSavedAction;

void countSignal(int) { gDelivered = gDelivered + 1; }

}  // namespace

SignalTimer::SignalTimer(int periodMs) {
    gDelivered = 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: interrupted calls see EINTR
    if (sigaction(SIGALRM, &action, &gSavedAction) != 0) {
        ADD_FAILURE() << "sigaction failed";
        return;
    }
    itimerval period{};
    period.it_interval.tv_usec = periodMs * 1000;
    period.it_value.tv_usec = periodMs * 1000;
    if (setitimer(ITIMER_REAL, &period, nullptr) != 0) ADD_FAILURE() << "setitimer failed";
    running_ = true;
}

SignalTimer::~SignalTimer() { stop(); }

void SignalTimer::stop() {
    if (!running_) return;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    // A signal raised just before the timer stopped may still be pending
    // (valgrind, for one, delivers late): take it while the counting
    // handler is in place, so the default action never sees it.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &alarm, &saved);
    const timespec noWait{};
    while (sigtimedwait(&alarm, nullptr, &noWait) == SIGALRM) {
    }
    sigaction(SIGALRM, &gSavedAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    running_ = false;
}

int SignalTimer::delivered() const { return gDelivered; }

}  // namespace wlctest
