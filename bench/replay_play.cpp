// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Plays a capture back through wlcsim's replay as the library made it, in
// process and without a mount: each recorded access of a driver attribute
// is made again against the simulator, so that the replay's own time and
// memory while it plays can be measured (bench/capture_scaling.py).
//
//     wlc_replay_play CAPTURE
//
// Prints one JSON line: the steps made, those the replay played, its
// divergences, and the process's peak resident memory in KiB.
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "capture_log.h"
#include "simulator.h"

namespace {

std::string mountPath(const std::string &role) {
    return role.find('/') != std::string::npos ? "/" + role : "/wireless/device/" + role;
}

int openFlags(const std::string &mode) {
    if (mode == "w") return O_WRONLY;
    if (mode == "rw") return O_RDWR;
    return O_RDONLY;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wlc_replay_play CAPTURE\n");
        return 64;
    }
    wlcsim::Simulator sim([](void *) {}, [](void *) {});
    sim.configure(wlcsim::Settings());
    const std::string error = sim.loadReplay(argv[1], false);
    if (!error.empty()) {
        fprintf(stderr, "wlc_replay_play: %s\n", error.c_str());
        return 65;
    }
    sim.startEvents();

    std::map<long long, uint64_t> files;  // recorded descriptor -> open file
    int handle = 0;
    size_t made = 0;
    capture::CaptureReader reader([&](capture::CaptureStep &&s) {
        const std::string path = mountPath(s.role);
        char buf[4096];
        switch (s.kind) {
        case capture::StepKind::Lookup: {
            struct stat st;
            sim.getattr(path, &st);
            break;
        }
        case capture::StepKind::Open: {
            uint64_t fh = 0;
            if (sim.open(path, openFlags(s.mode), &fh) == 0) files[s.fd] = fh;
            break;
        }
        case capture::StepKind::Read:
            if (files.count(s.fd)) sim.read(files[s.fd], buf, sizeof buf, s.offset > 0 ? s.offset : 0);
            break;
        case capture::StepKind::Write:
            if (files.count(s.fd)) sim.write(files[s.fd], s.bytes.data(), s.bytes.size(), 0);
            break;
        case capture::StepKind::Poll:
            if (files.count(s.fd)) {
                unsigned revents = 0;
                sim.poll(files[s.fd], &handle, &revents);
            }
            break;
        case capture::StepKind::Close:
            if (files.count(s.fd)) {
                sim.release(files[s.fd]);
                files.erase(s.fd);
            }
            break;
        case capture::StepKind::Seek: break;
        }
        ++made;
    });
    std::string readError;
    if (!capture::streamCaptureFile(argv[1], &reader, &readError)) {
        fprintf(stderr, "wlc_replay_play: %s\n", readError.c_str());
        return 66;
    }

    uint64_t fh = 0;
    nlohmann::json replay;
    if (sim.open("/control/state", O_RDONLY, &fh) == 0) {
        std::string text;
        char buf[65536];
        for (off_t at = 0;;) {
            const int n = sim.read(fh, buf, sizeof buf, at);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            at += n;
        }
        sim.release(fh);
        replay = nlohmann::json::parse(text, nullptr, false)["replay"];
    }
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    nlohmann::json out = {{"made", made},
                          {"played", replay.value("played", 0)},
                          {"steps", replay.value("steps", 0)},
                          {"divergences", replay.value("divergences", 0)},
                          {"peak_kib", usage.ru_maxrss}};
    printf("%s\n", out.dump().c_str());
    sim.stopEvents();
    return 0;
}
