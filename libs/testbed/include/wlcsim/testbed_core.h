/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/* SPDX-License-Identifier: Apache-2.0 */

/*
 * The wlcsim driver simulator as a test fixture, with a C interface.
 *
 * One core serves every language's test bed: the C++ wlcsim::Testbed
 * (wlcsim/testbed.h), Python's wlcproto.sim (through ctypes) and Rust's
 * wlcproto-testbed (through bindgen) are thin layers over these calls, so
 * that starting and mounting a simulator, its control commands, its state
 * and its trace have one implementation.
 *
 *     struct wlcsim_tb *tb = wlcsim_tb_new();
 *     struct wlcsim_tb_options options;
 *     wlcsim_tb_options_init(&options);
 *     if (wlcsim_tb_start(tb, &options) != 0)
 *             fprintf(stderr, "%s\n", wlcsim_tb_error(tb));
 *     wlcsim_tb_command(tb, "reply 5 aabb", NULL);
 *     ...
 *     wlcsim_tb_free(tb);                 (stops, unmounts and reaps)
 *
 * Shared library libwlcsim_testbed.so; it links neither the protocol
 * library nor the simulator, which it runs as a child process.
 *
 * Conventions:
 * - Functions returning int return 0 on success and -1 on failure, with
 *   errno set and the reason in wlcsim_tb_error(), unless said otherwise.
 * - Returned char * is allocated with malloc: the caller frees it with
 *   free() (or wlcsim_tb_string_free() from languages without free()).
 * - Returned const char * belongs to the test bed and stays valid until
 *   the next call that changes it (start, stop, free), never NULL.
 * - A struct wlcsim_tb is not thread-safe: use it from one thread.
 */
#ifndef WLCSIM_TESTBED_CORE_H
#define WLCSIM_TESTBED_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WLCSIM_TB_API __attribute__((visibility("default")))
#else
#define WLCSIM_TB_API
#endif

/* One simulator (started or not); opaque. */
struct wlcsim_tb;

struct wlcsim_tb_options {
    /* Path of the wlcsim executable; NULL or "": $WLCSIM, then wlcsim on
     * the PATH. */
    const char *wlcsim;
    /* A scenario as JSON text, or the path of a scenario file (not both);
     * NULL: none. */
    const char *scenario_json;
    const char *scenario_file;
    /* More command-line arguments for wlcsim ("--replay", FILE, ...). */
    const char *const *args;
    size_t n_args;
    /* Non-zero: set VENDOR_VELTRA_WLC_DEV_DIR, _PSP_DIR and
     * VENDOR_VELTRA_BATT_PSP_DIR to the mounted directories. */
    int export_environment;
    /* How long to wait for the mount, in milliseconds. */
    int mount_timeout_ms;
};

/* The defaults: no scenario, no arguments, environment exported, 5000 ms. */
WLCSIM_TB_API void wlcsim_tb_options_init(struct wlcsim_tb_options *options);

/* Non-zero when this machine can mount a simulator ($WLCSIM_FUSE_DEVICE,
 * else /dev/fuse, exists). */
WLCSIM_TB_API int wlcsim_tb_fuse_available(void);

/* A test bed with nothing running; NULL (errno ENOMEM) when out of memory. */
WLCSIM_TB_API struct wlcsim_tb *wlcsim_tb_new(void);
/* Stops what runs (as wlcsim_tb_stop(tb, SIGTERM)) and frees; NULL is
 * ignored. */
WLCSIM_TB_API void wlcsim_tb_free(struct wlcsim_tb *tb);

/* Mounts a simulator in a fresh temporary directory, after stopping a
 * running one. */
WLCSIM_TB_API int wlcsim_tb_start(struct wlcsim_tb *tb, const struct wlcsim_tb_options *options);
/* Removes the test bed directories under `base` (NULL or "": $TMPDIR, else
 * /tmp) that this user's processes left when they died, those whose
 * owner.lock nobody holds, unmounting what is still mounted there (start
 * does it before it makes its own). A directory without an owner.lock, or
 * holding files a test bed does not make, stays. `removed`, when not NULL,
 * is called with each directory removed. Returns how many were removed. */
WLCSIM_TB_API size_t wlcsim_tb_remove_stale_directories(const char *base,
                                                        void (*removed)(const char *dir, void *context),
                                                        void *context);
/* Sends `signal`, then SIGKILL and a lazy unmount after 5 s; always reaps
 * and removes the directory. Returns the wait status, -1 when nothing ran. */
WLCSIM_TB_API int wlcsim_tb_stop(struct wlcsim_tb *tb, int signal);
/* The wait status of the last stop (-1 before one), and whether it was a
 * clean exit with status 0. */
WLCSIM_TB_API int wlcsim_tb_last_exit_status(const struct wlcsim_tb *tb);
WLCSIM_TB_API int wlcsim_tb_exited_cleanly(const struct wlcsim_tb *tb);
WLCSIM_TB_API int wlcsim_tb_running(const struct wlcsim_tb *tb);
/* The simulator's process id, -1 when none runs. */
WLCSIM_TB_API pid_t wlcsim_tb_pid(const struct wlcsim_tb *tb);
/* Why the last failing call failed; "" when none did. */
WLCSIM_TB_API const char *wlcsim_tb_error(const struct wlcsim_tb *tb);
/* wlcsim's stderr so far (after a stop: all of its last run). */
WLCSIM_TB_API char *wlcsim_tb_log(const struct wlcsim_tb *tb);

/* The directories of a started simulator; "" when none is started. */
WLCSIM_TB_API const char *wlcsim_tb_mount_point(const struct wlcsim_tb *tb);
WLCSIM_TB_API const char *wlcsim_tb_device_dir(const struct wlcsim_tb *tb);
WLCSIM_TB_API const char *wlcsim_tb_power_supply_dir(const struct wlcsim_tb *tb);
WLCSIM_TB_API const char *wlcsim_tb_battery_dir(const struct wlcsim_tb *tb);
WLCSIM_TB_API const char *wlcsim_tb_trace_path(const struct wlcsim_tb *tb);
/* The three settings the library reads: index 0..2 gives their name and
 * value (valid as the directories are); -1 past the last. */
WLCSIM_TB_API int wlcsim_tb_environment(const struct wlcsim_tb *tb, size_t index, const char **name,
                                        const char **value);
/* Sets the three settings in this process's environment. */
WLCSIM_TB_API int wlcsim_tb_export_environment(const struct wlcsim_tb *tb);
/* The path of an attribute by its control name ("txlen", "serial_number",
 * "battery/fan_level"). */
WLCSIM_TB_API char *wlcsim_tb_path(const struct wlcsim_tb *tb, const char *attr);

/* Writes one control-file command. Returns 0 when wlcsim took it, 1 when
 * it refused it (with *reason, when reason is not NULL, set to wlcsim's
 * reason; free it), -1 when the command could not be written at all. */
WLCSIM_TB_API int wlcsim_tb_command(const struct wlcsim_tb *tb, const char *line, char **reason);
/* An attribute's contents, read like any caller would (traced). *length,
 * when not NULL, is set to the number of bytes; the text is NUL-terminated
 * as well. NULL with errno on failure. */
WLCSIM_TB_API char *wlcsim_tb_read(const struct wlcsim_tb *tb, const char *attr, size_t *length);
/* control/state: one JSON object, as wlcsim wrote it. */
WLCSIM_TB_API char *wlcsim_tb_state_json(const struct wlcsim_tb *tb);

/* One trace line, decoded by the shared trace record's rules. Texts are
 * never NULL ("" when the event does not carry them); numbers are -1 when
 * the event does not carry them. A line that is not an event has is_event
 * 0 and only `json` set. */
struct wlcsim_tb_event {
    int is_event;
    long long ts_ns;
    const char *ev;       /* "open", "read", "write", "poll", "change", "tx", "pad", ... */
    const char *attr;     /* "txlen", "serial_number", "battery/fan_level" */
    const char *path;     /* relative to the mount point */
    const char *hex;      /* bytes read, written, changed to or sent; lower case */
    const uint8_t *bytes; /* `hex` decoded */
    size_t n_bytes;
    int has_bytes;     /* the event carries "hex" */
    const char *data;  /* the same bytes as text, when printable */
    const char *error; /* errno name of a failed operation; a refused command's reason */
    const char *mode;  /* "open": "r", "w", "rw"; "tx": "framed" or "auth" */
    const char *what;  /* "pad": "answer", or what was wrong with the request */
    const char *cmd;   /* "control": the command line */
    int ok;            /* "control": accepted (1 unless "ok" is false) */
    int spurious;      /* "change": a wake without a new value */
    int changed;       /* "poll": 1 or 0; -1 when not given */
    long long fh;
    long long offset;
    long long result; /* bytes a write took */
    long long pid;    /* the accessing process, where FUSE tells it */
    long long step;   /* "divergence": the replay's step and capture line */
    long long line;
    const char *expected;
    const char *got;
    const char *json; /* the whole line */
};

/* A snapshot of the trace's lines from a mark on; opaque. */
struct wlcsim_tb_trace;

/* The trace's lines from line `from_mark` on (0: all); NULL with errno on
 * failure. */
WLCSIM_TB_API struct wlcsim_tb_trace *wlcsim_tb_trace_read(const struct wlcsim_tb *tb, size_t from_mark);
/* The same for a trace file that no test bed runs (a kept trace, a fixture
 * capture), and for trace text in memory (`length` bytes, lines ending in
 * '\n'; a last line without one counts as well). */
WLCSIM_TB_API struct wlcsim_tb_trace *wlcsim_tb_trace_read_file(const char *path, size_t from_mark);
WLCSIM_TB_API struct wlcsim_tb_trace *wlcsim_tb_trace_parse(const char *text, size_t length);
WLCSIM_TB_API size_t wlcsim_tb_trace_count(const struct wlcsim_tb_trace *trace);
/* The index'th line of the snapshot (NULL past the last); valid until the
 * snapshot is freed. */
WLCSIM_TB_API const struct wlcsim_tb_event *wlcsim_tb_trace_event(const struct wlcsim_tb_trace *trace,
                                                                  size_t index);
WLCSIM_TB_API void wlcsim_tb_trace_free(struct wlcsim_tb_trace *trace);
/* The number of lines traced so far, as a mark for wlcsim_tb_trace_read(). */
WLCSIM_TB_API size_t wlcsim_tb_trace_mark(const struct wlcsim_tb *tb);

/* Waits for the first event of kind `ev` (and of attribute `attr`, when not
 * NULL or "") from line `from_mark` on: at once when it is traced already,
 * else as soon as it is. Returns 0 with *line set to its line (for
 * wlcsim_tb_trace_read(tb, *line)); -1 when none came within `timeout_ms`
 * (errno ETIMEDOUT: "no \"poll\" event on txdone in the trace within 5000
 * ms") or wlcsim ended first (errno ESRCH: "... wlcsim ended first: " and
 * its log), the message in wlcsim_tb_error(). */
WLCSIM_TB_API int wlcsim_tb_wait_for(const struct wlcsim_tb *tb, const char *ev, const char *attr,
                                     size_t from_mark, int timeout_ms, size_t *line);

/* The simulator's faults and quirks, as tables (the facts tests hold them
 * to wlcsim --list-faults and --list-quirks). A fault is switched on with
 * "fault NAME ARGUMENTS", `arguments` as --list-faults prints them ("" for
 * none, "[N]", "CODE", "ATTR [ERRNO]"); a quirk with --quirk NAME, and
 * its `arguments` is "". `about` says what it does (for a quirk: the rule
 * it breaks). */
struct wlcsim_tb_table_entry {
    const char *name;
    const char *arguments;
    const char *about;
};
WLCSIM_TB_API size_t wlcsim_tb_fault_count(void);
WLCSIM_TB_API const struct wlcsim_tb_table_entry *wlcsim_tb_fault(size_t index);
WLCSIM_TB_API size_t wlcsim_tb_quirk_count(void);
WLCSIM_TB_API const struct wlcsim_tb_table_entry *wlcsim_tb_quirk(size_t index);

/* Frees a string this interface returned. */
WLCSIM_TB_API void wlcsim_tb_string_free(char *text);

#ifdef __cplusplus
}
#endif

#endif /* WLCSIM_TESTBED_CORE_H */
