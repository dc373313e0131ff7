// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "scheduler.h"

namespace wlcsim {

Scheduler::Scheduler(std::mutex &simLock) : simLock_(simLock) {}

Scheduler::~Scheduler() { stop(); }

void Scheduler::start() {
    std::lock_guard<std::mutex> g(queueLock_);
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void Scheduler::stop() {
    {
        std::lock_guard<std::mutex> g(queueLock_);
        stopping_ = true;
        queue_.clear();
    }
    wakeup_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Scheduler::after(int delayMs, std::function<void()> fn) {
    if (delayMs < 0) delayMs = 0;
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    {
        std::lock_guard<std::mutex> g(queueLock_);
        queue_.emplace(due, std::move(fn));
    }
    wakeup_.notify_all();
}

void Scheduler::run() {
    std::unique_lock<std::mutex> q(queueLock_);
    while (!stopping_) {
        if (queue_.empty()) {
            wakeup_.wait(q);
            continue;
        }
        auto first = queue_.begin();
        // A copy: the queue may change (or be cleared) while this waits.
        const auto due = first->first;
        if (std::chrono::steady_clock::now() < due) {
            wakeup_.wait_until(q, due);
            continue;
        }
        std::function<void()> fn = std::move(first->second);
        queue_.erase(first);
        q.unlock();
        {
            std::lock_guard<std::mutex> s(simLock_);
            fn();
        }
        q.lock();
    }
}

}  // namespace wlcsim
