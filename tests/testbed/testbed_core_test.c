/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/* SPDX-License-Identifier: Apache-2.0 */

/*
 * The test bed core as a C program meets it: a simulator started, steered
 * by control commands, its attributes, state and trace read, an event
 * waited for; and the errors said as the header promises (a refused
 * command's reason, a wait that times out, a wlcsim that is missing).
 *
 * Usage: wlcsim_testbed_core_tests CASE | --list. Each case is a test of
 * its own in ctest; a case that needs FUSE where there is none exits 77
 * (skipped), or fails under WLC_REQUIRE_SIM=1.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "wlcsim/testbed_core.h"

static int failures;

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                                   \
        }                                                                                 \
    } while (0)

#define CHECK_STR(got, expected)                                                                \
    do {                                                                                        \
        const char *got_ = (got), *expected_ = (expected);                                      \
        if (got_ == NULL || strcmp(got_, expected_) != 0) {                                     \
            fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", __FILE__, __LINE__, #got, \
                    got_ != NULL ? got_ : "(null)", expected_);                                 \
            ++failures;                                                                         \
        }                                                                                       \
    } while (0)

/* Ends a case that cannot go on. */
#define REQUIRE(condition)                                                            \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "%s:%d: required: %s\n", __FILE__, __LINE__, #condition); \
            return 1;                                                                 \
        }                                                                             \
    } while (0)

static int starts_with(const char *text, const char *prefix) {
    return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

/* A simulator from this build; NULL (with the reason printed) when it does
 * not start. */
static struct wlcsim_tb *started(void) {
    struct wlcsim_tb *tb = wlcsim_tb_new();
    struct wlcsim_tb_options options;
    wlcsim_tb_options_init(&options);
    options.wlcsim = WLCSIM_BINARY;
    options.export_environment = 0;
    if (tb == NULL || wlcsim_tb_start(tb, &options) != 0) {
        fprintf(stderr, "cannot start wlcsim: %s\n", tb != NULL ? wlcsim_tb_error(tb) : "out of memory");
        wlcsim_tb_free(tb);
        return NULL;
    }
    return tb;
}

static int ends_with(const char *text, const char *suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

/* Commands change what the attributes read and what the state shows, each
 * is traced; a stop reaps the simulator and removes its directory. */
static int commands_state_and_trace(void) {
    struct wlcsim_tb *tb = started();
    REQUIRE(tb != NULL);
    CHECK(wlcsim_tb_running(tb));
    CHECK(wlcsim_tb_pid(tb) > 0);
    char mount[4096];
    snprintf(mount, sizeof mount, "%s", wlcsim_tb_mount_point(tb));
    CHECK(ends_with(mount, "/mnt"));
    CHECK(starts_with(wlcsim_tb_device_dir(tb), mount) &&
          ends_with(wlcsim_tb_device_dir(tb), "/wireless/device"));
    CHECK(ends_with(wlcsim_tb_power_supply_dir(tb), "/wireless"));
    CHECK(ends_with(wlcsim_tb_battery_dir(tb), "/battery"));
    const char *name = NULL, *value = NULL;
    CHECK(wlcsim_tb_environment(tb, 0, &name, &value) == 0);
    CHECK_STR(name, "VENDOR_VELTRA_WLC_DEV_DIR");
    CHECK_STR(value, wlcsim_tb_device_dir(tb));
    CHECK(wlcsim_tb_environment(tb, 2, &name, &value) == 0);
    CHECK_STR(name, "VENDOR_VELTRA_BATT_PSP_DIR");
    CHECK(wlcsim_tb_environment(tb, 3, &name, &value) == -1);

    const size_t mark = wlcsim_tb_trace_mark(tb);
    CHECK(wlcsim_tb_command(tb, "set ptmc_id 4321", NULL) == 0);
    CHECK(wlcsim_tb_command(tb, "fault times 2 bad_crc", NULL) == 0);
    size_t length = 0;
    char *text = wlcsim_tb_read(tb, "ptmc_id", &length);
    CHECK_STR(text, "4321\n");
    CHECK(length == 5);
    free(text);
    char *path = wlcsim_tb_path(tb, "battery/fan_level");
    char expected[4200];
    snprintf(expected, sizeof expected, "%s/battery/fan_level", mount);
    CHECK_STR(path, expected);
    free(path);
    char *state = wlcsim_tb_state_json(tb);
    CHECK(state != NULL && strstr(state, "\"faults\":[\"times 2 bad_crc\"]") != NULL);
    free(state);

    struct wlcsim_tb_trace *trace = wlcsim_tb_trace_read(tb, mark);
    REQUIRE(trace != NULL);
    size_t controls = 0;
    for (size_t i = 0; i < wlcsim_tb_trace_count(trace); ++i) {
        const struct wlcsim_tb_event *e = wlcsim_tb_trace_event(trace, i);
        CHECK(e->is_event);
        if (strcmp(e->ev, "control") != 0) continue;
        CHECK_STR(e->cmd, controls == 0 ? "set ptmc_id 4321" : "fault times 2 bad_crc");
        CHECK(e->ok == 1);
        CHECK_STR(e->error, "");
        ++controls;
    }
    CHECK(controls == 2);
    CHECK(wlcsim_tb_trace_event(trace, wlcsim_tb_trace_count(trace)) == NULL);
    wlcsim_tb_trace_free(trace);

    const int status = wlcsim_tb_stop(tb, SIGTERM);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CHECK(wlcsim_tb_last_exit_status(tb) == status);
    CHECK(wlcsim_tb_exited_cleanly(tb));
    CHECK(!wlcsim_tb_running(tb));
    CHECK(wlcsim_tb_pid(tb) == -1);
    CHECK_STR(wlcsim_tb_mount_point(tb), "");
    struct stat info;
    CHECK(stat(mount, &info) != 0 && errno == ENOENT);
    CHECK(wlcsim_tb_command(tb, "clear", NULL) == -1 && errno == ENOTCONN);
    CHECK_STR(wlcsim_tb_error(tb), "no simulator is started");
    CHECK(wlcsim_tb_stop(tb, SIGTERM) == -1);
    wlcsim_tb_free(tb);
    return 0;
}

/* A refusal returns 1 with wlcsim's own reason, and says it in the error. */
static int refused_command_gives_the_reason(void) {
    struct wlcsim_tb *tb = started();
    REQUIRE(tb != NULL);
    char *reason = NULL;
    CHECK(wlcsim_tb_command(tb, "delay txdone soon", &reason) == 1);
    CHECK_STR(reason, "usage: delay txdone|rxdone MS");
    free(reason);
    CHECK_STR(wlcsim_tb_error(tb), "wlcsim refused 'delay txdone soon': usage: delay txdone|rxdone MS");
    CHECK(wlcsim_tb_command(tb, "bogus", NULL) == 1);
    CHECK_STR(wlcsim_tb_error(tb), "wlcsim refused 'bogus': unknown command 'bogus'");
    wlcsim_tb_free(tb);
    return 0;
}

/* A wait returns the line of the first event from the mark, at once when it
 * is traced already; else it times out with the exact message, or says at
 * once that wlcsim ended. */
static int wait_for_an_event(void) {
    struct wlcsim_tb *tb = started();
    REQUIRE(tb != NULL);
    const size_t mark = wlcsim_tb_trace_mark(tb);
    CHECK(wlcsim_tb_command(tb, "at 30ms set ptmc_id 5678", NULL) == 0);
    size_t line = 0;
    if (wlcsim_tb_wait_for(tb, "change", "ptmc_id", mark, 5000, &line) != 0) {
        fprintf(stderr, "%s\n", wlcsim_tb_error(tb));
        ++failures;
    }
    CHECK(line >= mark);
    struct wlcsim_tb_trace *trace = wlcsim_tb_trace_read(tb, line);
    REQUIRE(trace != NULL && wlcsim_tb_trace_count(trace) >= 1);
    const struct wlcsim_tb_event *change = wlcsim_tb_trace_event(trace, 0);
    CHECK_STR(change->ev, "change");
    CHECK_STR(change->attr, "ptmc_id");
    CHECK_STR(change->data, "5678\n");
    CHECK(change->has_bytes && change->n_bytes == 5 && memcmp(change->bytes, "5678\n", 5) == 0);
    CHECK_STR(change->hex, "353637380a");
    wlcsim_tb_trace_free(trace);
    /* Traced already: found with no time to wait. */
    size_t again = 0;
    CHECK(wlcsim_tb_wait_for(tb, "change", "ptmc_id", mark, 0, &again) == 0 && again == line);

    errno = 0;
    CHECK(wlcsim_tb_wait_for(tb, "tx", NULL, 0, 50, NULL) == -1 && errno == ETIMEDOUT);
    CHECK_STR(wlcsim_tb_error(tb), "no \"tx\" event in the trace within 50 ms");
    CHECK(wlcsim_tb_wait_for(tb, "change", "txdone", line, 20, NULL) == -1 && errno == ETIMEDOUT);
    CHECK_STR(wlcsim_tb_error(tb), "no \"change\" event on txdone in the trace within 20 ms");
    /* An event before the mark is not the one waited for. */
    CHECK(wlcsim_tb_wait_for(tb, "change", "ptmc_id", line + 1, 0, NULL) == -1);

    kill(wlcsim_tb_pid(tb), SIGKILL);
    CHECK(wlcsim_tb_wait_for(tb, "tx", "", 0, 600000, NULL) == -1 && errno == ESRCH);
    CHECK(starts_with(wlcsim_tb_error(tb), "no \"tx\" event in the trace: wlcsim ended first"));
    /* Ended is not running, though only the stop reaps it. */
    CHECK(!wlcsim_tb_running(tb));
    CHECK(wlcsim_tb_wait_for(tb, "change", "ptmc_id", mark, 0, &again) == 0 && again == line);
    const int status = wlcsim_tb_stop(tb, SIGTERM);
    CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    CHECK(!wlcsim_tb_exited_cleanly(tb));
    wlcsim_tb_free(tb);
    return 0;
}

/* Appends @p text to the trace as wlcsim would (it appends too). */
static int append_to_trace(struct wlcsim_tb *tb, const char *text) {
    const int fd = open(wlcsim_tb_trace_path(tb), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = write(fd, text, strlen(text));
    close(fd);
    return n == (ssize_t)strlen(text) ? 0 : -1;
}

/* A last line without its line end is one wlcsim is still writing: while
 * it runs, neither a mark nor a snapshot counts it, so that a read from
 * the mark does not skip it once it is whole; after wlcsim ended it is
 * the trace's last line. */
static int a_line_being_written_is_not_counted_yet(void) {
    struct wlcsim_tb *tb = started();
    REQUIRE(tb != NULL);
    /* Stopped, wlcsim writes no line of its own between these. */
    const pid_t pid = wlcsim_tb_pid(tb);
    siginfo_t info;
    REQUIRE(kill(pid, SIGSTOP) == 0 && waitid(P_PID, (id_t)pid, &info, WSTOPPED | WNOWAIT) == 0);
    const size_t mark = wlcsim_tb_trace_mark(tb);
    REQUIRE(append_to_trace(tb, "{\"ts_ns\":1,\"ev\":\"open\",\"attr\":\"txlen\"") == 0);
    CHECK(wlcsim_tb_trace_mark(tb) == mark);
    struct wlcsim_tb_trace *trace = wlcsim_tb_trace_read(tb, 0);
    REQUIRE(trace != NULL);
    CHECK(wlcsim_tb_trace_count(trace) == mark);
    wlcsim_tb_trace_free(trace);

    REQUIRE(append_to_trace(tb, ",\"mode\":\"w\"}\n") == 0);
    CHECK(wlcsim_tb_trace_mark(tb) == mark + 1);
    trace = wlcsim_tb_trace_read(tb, mark);
    REQUIRE(trace != NULL && wlcsim_tb_trace_count(trace) == 1);
    const struct wlcsim_tb_event *open_event = wlcsim_tb_trace_event(trace, 0);
    CHECK(open_event->is_event);
    CHECK_STR(open_event->ev, "open");
    CHECK_STR(open_event->mode, "w");
    wlcsim_tb_trace_free(trace);
    size_t line = 0;
    CHECK(wlcsim_tb_wait_for(tb, "open", "txlen", mark, 0, &line) == 0 && line == mark);

    REQUIRE(append_to_trace(tb, "{\"ts_ns\":2,\"ev\":\"ccreset\"") == 0);
    CHECK(wlcsim_tb_trace_mark(tb) == mark + 1);
    kill(pid, SIGKILL);
    CHECK(wlcsim_tb_wait_for(tb, "never", NULL, 0, 60000, NULL) == -1 && errno == ESRCH);
    CHECK(wlcsim_tb_trace_mark(tb) == mark + 2);
    trace = wlcsim_tb_trace_read(tb, mark + 1);
    REQUIRE(trace != NULL && wlcsim_tb_trace_count(trace) == 1);
    CHECK(!wlcsim_tb_trace_event(trace, 0)->is_event);
    wlcsim_tb_trace_free(trace);
    wlcsim_tb_stop(tb, SIGTERM);
    wlcsim_tb_free(tb);
    return 0;
}

/* A wlcsim that cannot be run: start fails with exec's reason. */
static int missing_wlcsim(void) {
    struct wlcsim_tb *tb = wlcsim_tb_new();
    REQUIRE(tb != NULL);
    struct wlcsim_tb_options options;
    wlcsim_tb_options_init(&options);
    options.wlcsim = "/nonexistent/wlcsim";
    errno = 0;
    CHECK(wlcsim_tb_start(tb, &options) == -1 && errno == ESRCH);
    CHECK_STR(wlcsim_tb_error(tb),
              "wlcsim exited before mounting: exec /nonexistent/wlcsim: No such file or directory\n");
    CHECK(!wlcsim_tb_running(tb));
    CHECK_STR(wlcsim_tb_mount_point(tb), "");
    const int status = wlcsim_tb_last_exit_status(tb);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    CHECK(!wlcsim_tb_exited_cleanly(tb));
    wlcsim_tb_free(tb);
    return 0;
}

/* Trace text: every line counts (a mark counts lines); one that is no
 * event keeps only its text; numbers an event lacks are -1. */
static int trace_text_as_events(void) {
    static const char text[] =
        "{\"ts_ns\":5,\"ev\":\"write\",\"attr\":\"txlen\",\"path\":\"wireless/device/txlen\","
        "\"fh\":3,\"offset\":0,\"result\":2,\"hex\":\"0A0b\",\"pid\":42}\n"
        "{\"ts_ns\":6,\"ev\":\"write\",\"hex\":\"0g\"}\n"
        "{\"ts_ns\":7,\"ev\":\"poll\",\"attr\":\"txdone\",\"changed\":false}";
    struct wlcsim_tb_trace *trace = wlcsim_tb_trace_parse(text, sizeof text - 1);
    REQUIRE(trace != NULL);
    REQUIRE(wlcsim_tb_trace_count(trace) == 3);
    const struct wlcsim_tb_event *write = wlcsim_tb_trace_event(trace, 0);
    CHECK(write->is_event && write->ts_ns == 5);
    CHECK_STR(write->ev, "write");
    CHECK_STR(write->path, "wireless/device/txlen");
    CHECK_STR(write->hex, "0a0b");
    CHECK(write->n_bytes == 2 && write->bytes[0] == 0x0a && write->bytes[1] == 0x0b);
    CHECK(write->fh == 3 && write->offset == 0 && write->result == 2 && write->pid == 42);
    CHECK(write->changed == -1 && write->step == -1 && write->ok == 1);
    const struct wlcsim_tb_event *broken = wlcsim_tb_trace_event(trace, 1);
    CHECK(!broken->is_event);
    CHECK_STR(broken->ev, "");
    CHECK_STR(broken->json, "{\"ts_ns\":6,\"ev\":\"write\",\"hex\":\"0g\"}");
    CHECK(broken->fh == -1 && broken->pid == -1 && !broken->has_bytes);
    const struct wlcsim_tb_event *poll = wlcsim_tb_trace_event(trace, 2);
    CHECK(poll->is_event && poll->changed == 0 && poll->fh == -1 && poll->offset == -1);
    CHECK_STR(poll->attr, "txdone");
    wlcsim_tb_trace_free(trace);

    struct wlcsim_tb_trace *none = wlcsim_tb_trace_parse("", 0);
    CHECK(none != NULL && wlcsim_tb_trace_count(none) == 0);
    wlcsim_tb_trace_free(none);
    errno = 0;
    CHECK(wlcsim_tb_trace_read_file("/nonexistent/trace.jsonl", 0) == NULL && errno == ENOENT);
    return 0;
}

/* The tables: names and arguments as the fault command and --quirk take
 * them, NULL past the end (tests/facts holds them to wlcsim's lists). */
static int fault_and_quirk_tables(void) {
    REQUIRE(wlcsim_tb_fault_count() > 0 && wlcsim_tb_quirk_count() > 0);
    CHECK_STR(wlcsim_tb_fault(0)->name, "refuse");
    CHECK_STR(wlcsim_tb_fault(0)->arguments, "ATTR [ERRNO]");
    CHECK(wlcsim_tb_fault(wlcsim_tb_fault_count()) == NULL);
    CHECK(wlcsim_tb_quirk(wlcsim_tb_quirk_count()) == NULL);
    for (size_t i = 0; i < wlcsim_tb_quirk_count(); ++i) {
        CHECK_STR(wlcsim_tb_quirk(i)->arguments, "");
        CHECK(*wlcsim_tb_quirk(i)->about != '\0');
    }
    return 0;
}

/* Collects the directories wlcsim_tb_remove_stale_directories removed. */
struct removed_dirs {
    char paths[4][4096];
    size_t n;
};

static void note_removed(const char *dir, void *context) {
    struct removed_dirs *removed = context;
    if (removed->n < 4) snprintf(removed->paths[removed->n], sizeof removed->paths[0], "%s", dir);
    ++removed->n;
}

/* Makes BASE/NAME holding an owner.lock (when `lock`) and a trace; the
 * lock's descriptor stays open, and locked, when `held`. */
static int stale_candidate(const char *base, const char *name, int lock, int held) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", base, name);
    if (mkdir(path, 0700) != 0) return -1;
    snprintf(path, sizeof path, "%s/%s/trace.jsonl", base, name);
    int fd = open(path, O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return -1;
    close(fd);
    if (!lock) return 0;
    snprintf(path, sizeof path, "%s/%s/owner.lock", base, name);
    fd = open(path, O_RDONLY | O_CREAT, 0600);
    if (fd < 0) return -1;
    if (!held) return close(fd);
    return flock(fd, LOCK_EX) == 0 ? 0 : -1;
}

static int exists(const char *base, const char *name) {
    char path[4096];
    struct stat info;
    snprintf(path, sizeof path, "%s/%s", base, name);
    return stat(path, &info) == 0;
}

/* Of the directories a test bed could have left, only the one whose
 * owner.lock nobody holds and that holds nothing else is removed. */
static int stale_directories_removed(void) {
    char base[] = "/tmp/wlcsim-core-test-XXXXXX";
    REQUIRE(mkdtemp(base) != NULL);
    REQUIRE(stale_candidate(base, "wlcsim-testbed-dead", 1, 0) == 0);
    REQUIRE(stale_candidate(base, "wlcsim-testbed-alive", 1, 1) == 0);
    REQUIRE(stale_candidate(base, "wlcsim-testbed-nolock", 0, 0) == 0);
    REQUIRE(stale_candidate(base, "wlcsim-testbed-more", 1, 0) == 0);
    REQUIRE(stale_candidate(base, "other-dead", 1, 0) == 0);
    char extra[4096];
    snprintf(extra, sizeof extra, "%s/wlcsim-testbed-more/notes.txt", base);
    int fd = open(extra, O_WRONLY | O_CREAT, 0600);
    REQUIRE(fd >= 0);
    close(fd);

    struct removed_dirs removed = {{{0}}, 0};
    CHECK(wlcsim_tb_remove_stale_directories(base, note_removed, &removed) == 1);
    REQUIRE(removed.n == 1);
    char expected[4096];
    snprintf(expected, sizeof expected, "%s/wlcsim-testbed-dead", base);
    CHECK_STR(removed.paths[0], expected);
    CHECK(!exists(base, "wlcsim-testbed-dead"));
    CHECK(exists(base, "wlcsim-testbed-alive") && exists(base, "wlcsim-testbed-nolock"));
    CHECK(exists(base, "wlcsim-testbed-more/notes.txt") && exists(base, "other-dead"));
    /* Nothing is left to remove, and no callback is needed. */
    CHECK(wlcsim_tb_remove_stale_directories(base, NULL, NULL) == 0);

    const char *const left[] = {"wlcsim-testbed-alive", "wlcsim-testbed-nolock", "wlcsim-testbed-more",
                                "other-dead"};
    const char *const files[] = {"trace.jsonl", "owner.lock", "notes.txt"};
    for (size_t i = 0; i < sizeof left / sizeof left[0]; ++i) {
        char path[4096];
        for (size_t j = 0; j < sizeof files / sizeof files[0]; ++j) {
            snprintf(path, sizeof path, "%s/%s/%s", base, left[i], files[j]);
            unlink(path);
        }
        snprintf(path, sizeof path, "%s/%s", base, left[i]);
        CHECK(rmdir(path) == 0);
    }
    CHECK(rmdir(base) == 0);
    return 0;
}

struct test_case {
    const char *name;
    int (*run)(void);
    int needs_fuse;
};

static const struct test_case cases[] = {
    {"commands_state_and_trace", commands_state_and_trace, 1},
    {"refused_command_gives_the_reason", refused_command_gives_the_reason, 1},
    {"wait_for_an_event", wait_for_an_event, 1},
    {"a_line_being_written_is_not_counted_yet", a_line_being_written_is_not_counted_yet, 1},
    {"missing_wlcsim", missing_wlcsim, 0},
    {"trace_text_as_events", trace_text_as_events, 0},
    {"fault_and_quirk_tables", fault_and_quirk_tables, 0},
    {"stale_directories_removed", stale_directories_removed, 0},
};

int main(int argc, char **argv) {
    const size_t n = sizeof cases / sizeof cases[0];
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (size_t i = 0; i < n; ++i)
            printf("%s\n", cases[i].name);
        return 0;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: %s CASE | --list\n", argv[0]);
        return 2;
    }
    for (size_t i = 0; i < n; ++i) {
        if (strcmp(argv[1], cases[i].name) != 0) continue;
        if (cases[i].needs_fuse && !wlcsim_tb_fuse_available()) {
            const char *require = getenv("WLC_REQUIRE_SIM");
            if (require != NULL && strcmp(require, "1") == 0) {
                fprintf(stderr, "FAIL: no FUSE device, but WLC_REQUIRE_SIM=1 requires the simulator\n");
                return 1;
            }
            fprintf(stderr, "SKIP: no FUSE device, so the driver simulator cannot run\n");
            return 77;
        }
        if (cases[i].run() != 0 || failures != 0) return 1;
        return 0;
    }
    fprintf(stderr, "no case named %s\n", argv[1]);
    return 2;
}
