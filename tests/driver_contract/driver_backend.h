// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#pragma once

// The driver that a driver-contract case runs against, chosen by the
// environment: WLC_TEST_DRIVER=kernel is the reference kernel module
// (driver/, wlc_ref) at the library's default paths, steered through its
// debugfs controls and unbound and bound through the platform bus (what
// scripts/run-kernel.sh runs in its guest); anything else is wlcsim,
// mounted for the case and steered through its control file. The cases are
// written once against this interface, so the simulator and the kernel
// driver are held to one expectation.

#include <cstdint>
#include <memory>
#include <string>

namespace wlctest {

class DriverBackend {
public:
    virtual ~DriverBackend() = default;

    // "wlcsim" or "kernel".
    virtual const char *name() const = 0;
    // A bound driver with the default pad (echo answers, txdone 5 ms after
    // txlen, rxdone 10 ms after that), no fault, start values and counters
    // at 0. False with a message in error().
    virtual bool start() = 0;
    virtual const std::string &error() const = 0;

    // Path of a driver attribute ("txlen", "serial_number").
    virtual std::string path(const std::string &attr) const = 0;

    // Every framed request is answered with @p hexPayload.
    virtual bool replyAll(const std::string &hexPayload) = 0;
    // Every authentication message is answered with @p hex.
    virtual bool authReply(const std::string &hex) = 0;
    virtual bool delayTxdone(int ms) = 0;
    virtual bool delayRxdone(int ms) = 0;
    // A fault that stays until clear(): "rxdone_never", "txdone_never",
    // "bad_crc", "wpc_not_ready", "authstart_busy".
    virtual bool fault(const std::string &name) = 0;
    virtual bool errorFrame(int code) = 0;
    virtual bool clear() = 0;
    // The attribute reads @p text and a line end; pollers are woken.
    virtual bool set(const std::string &attr, const std::string &text) = 0;

    virtual bool unbind() = 0;
    virtual bool bind() = 0;

    // Channel resets since the driver was bound; -1 when unknown.
    virtual long ccresets() const = 0;
};

// The back end that WLC_TEST_DRIVER names.
std::unique_ptr<DriverBackend> makeDriverBackend();
// True when WLC_TEST_DRIVER=kernel.
bool kernelDriverSelected();

}  // namespace wlctest
