// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Delayed driver events (done flags rising, the pad's answer) run on one
// background thread, each with the simulator's lock held.
#ifndef WLCSIM_SCHEDULER_H
#define WLCSIM_SCHEDULER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace wlcsim {

class Scheduler {
public:
    explicit Scheduler(std::mutex &simLock);
    ~Scheduler();

    void start();
    // Stops the thread; pending events are dropped.
    void stop();

    // Run `fn` after `delayMs` (steady clock, i.e. CLOCK_MONOTONIC). May be
    // called with the simulator lock held; `fn` runs with it held.
    void after(int delayMs, std::function<void()> fn);

private:
    void run();

    std::mutex &simLock_;
    std::mutex queueLock_;
    std::condition_variable wakeup_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace wlcsim

#endif
