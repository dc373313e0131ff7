// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Starting, steering and stopping one `wlcsim`.

use std::ffi::{OsStr, OsString};
use std::fs;
use std::io;
use std::os::raw::{c_char, c_void};
use std::os::unix::ffi::{OsStrExt, OsStringExt};
use std::os::unix::process::ExitStatusExt;
use std::path::{Path, PathBuf};
use std::process::ExitStatus;
use std::ptr::{self, NonNull};
use std::time::Duration;

use wlcproto_testbed_sys as ffi;

use crate::core::{bytes, c_string, text, CoreString, Snapshot};
use crate::state::State;
use crate::trace::{TraceEvent, TraceFile};
use crate::{hex, Error, Result};

/// The environment variable that names the simulator to run.
pub const WLCSIM_ENV: &str = "WLCSIM";

/// The environment variable that opts into skipping: with `1`,
/// [`Simulator::start_or_skip`] returns `None` where no simulator can run
/// instead of failing the test.
pub const SKIP_ENV: &str = "WLC_SKIP_WITHOUT_SIM";

/// The environment variable that makes a simulator required (`1`): it
/// overrides [`SKIP_ENV`], as CI sets it where `/dev/fuse` exists.
pub const REQUIRE_ENV: &str = "WLC_REQUIRE_SIM";

/// `wlcsim`'s exit code when `/dev/fuse` is missing or not usable.
pub const EXIT_NO_FUSE: i32 = 69;

/// The three settings the library reads, by the names the core gives them.
const SETTINGS: [&str; 3] = [
    "VENDOR_VELTRA_WLC_DEV_DIR",
    "VENDOR_VELTRA_WLC_PSP_DIR",
    "VENDOR_VELTRA_BATT_PSP_DIR",
];

/// The simulator to run: `path`, else `$WLCSIM`, else `wlcsim` on `PATH`.
///
/// # Errors
/// [`Error::NotFound`] when the path is no executable or the name is not
/// on `PATH`.
///
/// ```no_run
/// let program = wlcproto_testbed::find_wlcsim(None)?;
/// println!("simulator: {}", program.display());
/// # Ok::<(), wlcproto_testbed::Error>(())
/// ```
pub fn find_wlcsim(path: Option<&Path>) -> Result<PathBuf> {
    let chosen: OsString = match path {
        Some(path) => path.as_os_str().to_owned(),
        None => std::env::var_os(WLCSIM_ENV)
            .filter(|v| !v.is_empty())
            .unwrap_or_else(|| "wlcsim".into()),
    };
    let chosen = PathBuf::from(chosen);
    if chosen.components().count() > 1 {
        // Made absolute now: a test may change directory later.
        let absolute = std::env::current_dir()
            .map(|dir| dir.join(&chosen))
            .unwrap_or(chosen);
        return if is_executable(&absolute) {
            Ok(absolute)
        } else {
            Err(Error::NotFound(format!(
                "{}: not an executable wlcsim",
                absolute.display()
            )))
        };
    }
    std::env::var_os("PATH")
        .iter()
        .flat_map(std::env::split_paths)
        .map(|dir| dir.join(&chosen))
        .find(|candidate| is_executable(candidate))
        .ok_or_else(|| {
            Error::NotFound(format!(
                "{} not found on PATH; set {WLCSIM_ENV} to its path",
                chosen.display()
            ))
        })
}

fn is_executable(path: &Path) -> bool {
    use std::os::unix::fs::PermissionsExt;
    fs::metadata(path)
        .map(|m| m.is_file() && m.permissions().mode() & 0o111 != 0)
        .unwrap_or(false)
}

/// Removes the test bed directories under `base` (`None`: `$TMPDIR`, else
/// `/tmp`) that this user's processes left when they died (a killed test
/// run), unmounting what is still mounted there, and returns them. A
/// directory whose owner lives, or that holds files a test bed does not
/// make, stays. Every start does this first; call it to clean up on demand.
///
/// # Errors
/// [`Error::Io`] (`InvalidInput`) for a `base` with a NUL byte.
pub fn remove_stale_directories(base: Option<&Path>) -> Result<Vec<PathBuf>> {
    unsafe extern "C" fn removed(dir: *const c_char, context: *mut c_void) {
        // SAFETY: `context` is the vector below, alive for the whole call;
        // `dir` a NUL-terminated path, copied at once.
        let dirs = &mut *context.cast::<Vec<PathBuf>>();
        dirs.push(PathBuf::from(OsStr::from_bytes(bytes(dir))));
    }
    let base = base
        .map(|base| c_string("naming the directory", base.as_os_str().as_bytes()))
        .transpose()?;
    let mut dirs: Vec<PathBuf> = Vec::new();
    // SAFETY: null or a NUL-terminated base, a callback of the right type
    // and its context, used only during the call.
    unsafe {
        ffi::wlcsim_tb_remove_stale_directories(
            base.as_ref().map_or(ptr::null(), |base| base.as_ptr()),
            Some(removed),
            (&mut dirs as *mut Vec<PathBuf>).cast(),
        )
    };
    Ok(dirs)
}

/// How to start a simulator; [`Options::default`] is a plain start with
/// the environment exported.
#[derive(Debug, Clone)]
pub struct Options {
    /// The simulator; `None`: `$WLCSIM`, then `wlcsim` on `PATH`.
    pub wlcsim: Option<PathBuf>,
    /// A scenario as JSON text (written to a file in the directory).
    pub scenario_json: Option<String>,
    /// A scenario file.
    pub scenario_file: Option<PathBuf>,
    /// More command-line arguments for `wlcsim`.
    pub args: Vec<OsString>,
    /// Set the three `VENDOR_VELTRA_*` variables to the mounted
    /// directories (see [`Simulator::environment`]).
    pub export_environment: bool,
    /// How long to wait for the mount.
    pub mount_timeout: Duration,
}

impl Default for Options {
    fn default() -> Options {
        Options {
            wlcsim: None,
            scenario_json: None,
            scenario_file: None,
            args: Vec::new(),
            export_environment: true,
            mount_timeout: Duration::from_secs(10),
        }
    }
}

/// Faults without arguments, as the control file names them.
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
pub enum Fault {
    /// `txdone_never`: txdone does not rise.
    TxdoneNever,
    /// `rxdone_never`: txdone rises, rxdone does not.
    RxdoneNever,
    /// `bad_crc`: the answer's CRC byte is inverted.
    BadCrc,
    /// `wrong_seq`: the answer carries the sequence number + 1.
    WrongSeq,
    /// `bad_length`: the answer's length byte is one too many.
    BadLength,
    /// `rxlen_nodigits`: rxlen reads `n/a`.
    RxlenNodigits,
    /// `wpc_not_ready`: wpc_ready reads 0.
    WpcNotReady,
    /// `authstart_busy`: authstart reads `B` after a write.
    AuthstartBusy,
}

impl Fault {
    /// Every fault of this type, in the order above.
    pub const ALL: [Fault; 8] = [
        Fault::TxdoneNever,
        Fault::RxdoneNever,
        Fault::BadCrc,
        Fault::WrongSeq,
        Fault::BadLength,
        Fault::RxlenNodigits,
        Fault::WpcNotReady,
        Fault::AuthstartBusy,
    ];

    /// The control file's name of the fault.
    pub fn name(self) -> &'static str {
        match self {
            Fault::TxdoneNever => "txdone_never",
            Fault::RxdoneNever => "rxdone_never",
            Fault::BadCrc => "bad_crc",
            Fault::WrongSeq => "wrong_seq",
            Fault::BadLength => "bad_length",
            Fault::RxlenNodigits => "rxlen_nodigits",
            Fault::WpcNotReady => "wpc_not_ready",
            Fault::AuthstartBusy => "authstart_busy",
        }
    }
}

/// A running `wlcsim`, mounted in a fresh temporary directory by the test
/// bed core; stopped, unmounted and removed when dropped.
///
/// The simulator gets SIGTERM when the thread that started it ends (so
/// that a killed test leaves no mount behind): keep it in the thread that
/// started it, as a test does.
///
/// The test bed core is not thread-safe, so neither is a `Simulator`: it
/// may move to another thread (`Send`) but not be shared between threads
/// (it is not `Sync`); a test that needs it in several threads puts it in
/// a `Mutex`.
///
/// ```compile_fail
/// fn shared<T: Sync>() {}
/// shared::<wlcproto_testbed::Simulator>();
/// ```
#[derive(Debug)]
pub struct Simulator {
    tb: NonNull<ffi::wlcsim_tb>,
    // The places of the last start, kept after a stop.
    mount_point: PathBuf,
    dev_dir: PathBuf,
    psp_dir: PathBuf,
    batt_dir: PathBuf,
    trace_path: PathBuf,
}

// SAFETY: the core keeps no memory tied to the thread that made or started
// a test bed (its errors live in the test bed, its child can be waited for
// from any thread), so the owner may change threads; without `Sync` only
// one thread at a time reaches it.
unsafe impl Send for Simulator {}

impl Simulator {
    /// Starts a simulator with [`Options::default`].
    ///
    /// # Errors
    /// As [`Simulator::with_options`].
    pub fn start() -> Result<Simulator> {
        Simulator::with_options(&Options::default())
    }

    /// Starts a simulator and waits until it is mounted.
    ///
    /// # Errors
    /// [`Error::NotFound`] without a simulator; [`Error::FuseUnavailable`]
    /// where nothing can be mounted; [`Error::Start`] when it exits or does
    /// not mount in time, or is given a scenario twice; [`Error::Io`] for
    /// an option with a NUL byte.
    pub fn with_options(options: &Options) -> Result<Simulator> {
        let program = find_wlcsim(options.wlcsim.as_deref())?;
        let program = c_string(
            "passing the simulator's path",
            program.into_os_string().into_vec(),
        )?;
        let scenario_json = (options.scenario_json.as_deref())
            .map(|json| c_string("passing the scenario", json))
            .transpose()?;
        let scenario_file = (options.scenario_file.as_deref())
            .map(|file| c_string("passing the scenario's path", file.as_os_str().as_bytes()))
            .transpose()?;
        let args = (options.args.iter())
            .map(|arg| c_string("passing an argument", arg.as_bytes()))
            .collect::<Result<Vec<_>>>()?;
        let arg_pointers: Vec<*const c_char> = args.iter().map(|arg| arg.as_ptr()).collect();

        let mut raw = ffi::wlcsim_tb_options::default();
        // SAFETY: a valid options struct to fill.
        unsafe { ffi::wlcsim_tb_options_init(&mut raw) };
        raw.wlcsim = program.as_ptr();
        raw.scenario_json = scenario_json.as_ref().map_or(ptr::null(), |s| s.as_ptr());
        raw.scenario_file = scenario_file.as_ref().map_or(ptr::null(), |s| s.as_ptr());
        raw.args = arg_pointers.as_ptr();
        raw.n_args = arg_pointers.len();
        // Exported below through std::env, whose lock keeps Rust's own
        // readers of the environment in other threads out meanwhile.
        raw.export_environment = 0;
        raw.mount_timeout_ms = millis(options.mount_timeout);

        // SAFETY: no arguments; the test bed returned is owned from here on.
        let tb = NonNull::new(unsafe { ffi::wlcsim_tb_new() }).ok_or_else(|| Error::Io {
            what: "making a test bed".to_owned(),
            error: io::Error::last_os_error(),
        })?;
        let mut sim = Simulator {
            tb,
            mount_point: PathBuf::new(),
            dev_dir: PathBuf::new(),
            psp_dir: PathBuf::new(),
            batt_dir: PathBuf::new(),
            trace_path: PathBuf::new(),
        };
        // SAFETY: every pointer in `raw` points into the strings above,
        // which outlive the call.
        if unsafe { ffi::wlcsim_tb_start(sim.tb.as_ptr(), &raw) } != 0 {
            let exit = sim.exit_status();
            let log = sim.log().trim().to_owned();
            return Err(
                if exit.and_then(|status| status.code()) == Some(EXIT_NO_FUSE) {
                    Error::FuseUnavailable { log }
                } else {
                    Error::Start(sim.core_error())
                },
            );
        }
        // SAFETY: a live test bed; each text is copied before the next call.
        unsafe {
            let place = |text: *const c_char| PathBuf::from(OsStr::from_bytes(bytes(text)));
            let tb = sim.tb.as_ptr();
            sim.mount_point = place(ffi::wlcsim_tb_mount_point(tb));
            sim.dev_dir = place(ffi::wlcsim_tb_device_dir(tb));
            sim.psp_dir = place(ffi::wlcsim_tb_power_supply_dir(tb));
            sim.batt_dir = place(ffi::wlcsim_tb_battery_dir(tb));
            sim.trace_path = place(ffi::wlcsim_tb_trace_path(tb));
        }
        if options.export_environment {
            sim.export_environment();
        }
        Ok(sim)
    }

    /// For tests: starts a simulator with [`Options::default`]; where none
    /// can run (no usable `/dev/fuse`, or no `wlcsim`) the test fails,
    /// unless the environment opts into skipping (see
    /// [`Simulator::with_options_or_skip`]).
    ///
    /// ```
    /// let sim = match wlcproto_testbed::Simulator::start_or_skip() {
    ///     Some(sim) => sim,
    ///     None => return Ok(()), // only with WLC_SKIP_WITHOUT_SIM=1
    /// };
    /// sim.set("alignment", "OK")?;
    /// assert_eq!(sim.read("alignment")?, "OK\n");
    /// # Ok::<(), wlcproto_testbed::Error>(())
    /// ```
    pub fn start_or_skip() -> Option<Simulator> {
        Simulator::with_options_or_skip(&Options::default())
    }

    /// For tests: starts a simulator with `options`. Where none can run
    /// (no usable `/dev/fuse` or no `wlcsim`, [`Error::FuseUnavailable`]
    /// and [`Error::NotFound`]) it panics, failing the test, with the
    /// reason and the way to skip; with [`SKIP_ENV`]` = 1` in the
    /// environment (and not `WLC_REQUIRE_SIM=1`, which always fails) it
    /// prints the reason to stderr and returns `None` instead, so that the
    /// test can return early. The test then reads `ok`, as Rust's test
    /// harness has no skipped outcome: opt in only where you know the
    /// simulator cannot run. Any other failure to start panics always.
    pub fn with_options_or_skip(options: &Options) -> Option<Simulator> {
        match Simulator::with_options(options) {
            Ok(sim) => Some(sim),
            Err(error @ (Error::FuseUnavailable { .. } | Error::NotFound(_))) => {
                let set = |name: &str| std::env::var_os(name).map_or(false, |v| v == "1");
                if set(SKIP_ENV) && !set(REQUIRE_ENV) {
                    eprintln!("skipped ({SKIP_ENV}=1): no simulator here: {error}");
                    return None;
                }
                panic!(
                    "the simulator did not start: {error} \
                     (set {SKIP_ENV}=1 to skip the tests that need it)"
                )
            }
            Err(error) => panic!("the simulator did not start: {error}"),
        }
    }

    /// True when this machine can mount one (`$WLCSIM_FUSE_DEVICE`, else
    /// `/dev/fuse`, exists).
    pub fn fuse_available() -> bool {
        // SAFETY: no arguments.
        unsafe { ffi::wlcsim_tb_fuse_available() != 0 }
    }

    /// Stops the simulator (SIGTERM; SIGKILL and a lazy unmount when it
    /// does not end within 5 s), unmounts it and removes its directory.
    /// Later calls do nothing and return `Ok`.
    ///
    /// # Errors
    /// [`Error::Exited`] when the simulator had ended with a failure, or
    /// did not end cleanly on SIGTERM; the clean-up is done all the same.
    pub fn stop(&mut self) -> Result<()> {
        // SAFETY: a live test bed.
        let status = unsafe { ffi::wlcsim_tb_stop(self.tb.as_ptr(), libc::SIGTERM) };
        if status == -1 {
            return Ok(());
        }
        let status = ExitStatus::from_raw(status);
        if status.success() {
            Ok(())
        } else {
            Err(Error::Exited {
                status,
                log: self.log().trim().to_owned(),
            })
        }
    }

    /// How the last run ended, once it was stopped.
    pub fn exit_status(&self) -> Option<ExitStatus> {
        // SAFETY: a live test bed.
        match unsafe { ffi::wlcsim_tb_last_exit_status(self.tb.as_ptr()) } {
            -1 => None,
            status => Some(ExitStatus::from_raw(status)),
        }
    }

    /// True while the simulator runs and is not stopped.
    pub fn running(&self) -> bool {
        // SAFETY: a live test bed.
        unsafe { ffi::wlcsim_tb_running(self.tb.as_ptr()) != 0 }
    }

    /// The simulator's process id, while it runs.
    pub fn pid(&self) -> Option<u32> {
        // SAFETY: a live test bed.
        u32::try_from(unsafe { ffi::wlcsim_tb_pid(self.tb.as_ptr()) }).ok()
    }

    // -- where it is --------------------------------------------------------

    /// Where the simulator is mounted.
    pub fn mount_point(&self) -> &Path {
        &self.mount_point
    }

    /// The driver's device directory (`rxdata`, `txlen`, `alignment`, ...).
    pub fn dev_dir(&self) -> PathBuf {
        self.dev_dir.clone()
    }

    /// The wireless power-supply directory (`serial_number`).
    pub fn psp_dir(&self) -> PathBuf {
        self.psp_dir.clone()
    }

    /// The battery power-supply directory (`fan_level`).
    pub fn batt_dir(&self) -> PathBuf {
        self.batt_dir.clone()
    }

    /// The trace file.
    pub fn trace_path(&self) -> &Path {
        &self.trace_path
    }

    /// The three variables that point the library at this simulator, as
    /// name and value pairs (for a child process's environment).
    pub fn environment(&self) -> [(&'static str, PathBuf); 3] {
        SETTINGS.map(|name| {
            let value = (0..)
                .map_while(|index| self.setting(index))
                .find(|(core_name, _)| core_name == name)
                .map(|(_, value)| value)
                .unwrap_or_else(|| panic!("the test bed core does not name {name}"));
            (name, value)
        })
    }

    // The core's setting at `index`, `None` past the last.
    fn setting(&self, index: usize) -> Option<(String, PathBuf)> {
        let (mut name, mut value) = (ptr::null(), ptr::null());
        // SAFETY: a live test bed and two pointers to fill; the texts are
        // copied at once.
        unsafe {
            if ffi::wlcsim_tb_environment(self.tb.as_ptr(), index, &mut name, &mut value) != 0 {
                return None;
            }
            Some((
                text(name).to_owned(),
                PathBuf::from(OsStr::from_bytes(bytes(value))),
            ))
        }
    }

    /// Sets [`Simulator::environment`] in this process; the library reads
    /// it at the next `Wlc::init` or `Wlc::reinit`.
    pub fn export_environment(&self) {
        for (name, value) in self.environment() {
            std::env::set_var(name, value);
        }
    }

    /// The file of an attribute by its control-file name (`txlen`,
    /// `serial_number`, `battery/fan_level`).
    pub fn path(&self, attr: &str) -> PathBuf {
        let path = c_string("naming an attribute", attr)
            .ok()
            // SAFETY: a live test bed and a NUL-terminated name; the path
            // returned is owned from here on.
            .and_then(|attr| unsafe {
                CoreString::take(ffi::wlcsim_tb_path(self.tb.as_ptr(), attr.as_ptr()))
            });
        match path {
            Some(path) => PathBuf::from(OsStr::from_bytes(path.as_c_str().to_bytes())),
            None => panic!("no path for {attr:?}: {}", self.core_error()),
        }
    }

    /// What `attr` reads now, as any reader sees it (traced).
    ///
    /// # Errors
    /// [`Error::Io`] when it cannot be read.
    pub fn read(&self, attr: &str) -> Result<String> {
        let what = format!("reading {attr}");
        let c_attr = c_string(&what, attr)?;
        let mut length = 0usize;
        // SAFETY: a live test bed, a NUL-terminated name and a length to
        // fill; the text returned is owned from here on.
        let contents = unsafe {
            CoreString::take(ffi::wlcsim_tb_read(
                self.tb.as_ptr(),
                c_attr.as_ptr(),
                &mut length,
            ))
        };
        match contents {
            // SAFETY: the core returned `length` bytes (and a NUL after them).
            Some(contents) => Ok(String::from_utf8_lossy(unsafe {
                std::slice::from_raw_parts(contents.as_c_str().as_ptr().cast::<u8>(), length)
            })
            .into_owned()),
            None => Err(self.io_failure(&what)),
        }
    }

    /// What the simulator printed (refused commands, errors).
    pub fn log(&self) -> String {
        // SAFETY: a live test bed; the text returned is owned from here on.
        unsafe { CoreString::take(ffi::wlcsim_tb_log(self.tb.as_ptr())) }
            .map(|log| log.to_string_lossy())
            .unwrap_or_default()
    }

    // Why the core's last call failed.
    fn core_error(&self) -> String {
        // SAFETY: a live test bed; the text is copied at once.
        unsafe { text(ffi::wlcsim_tb_error(self.tb.as_ptr())) }.to_owned()
    }

    // An `Error::Io` for a core call that just failed, with its errno (the
    // core's own message repeats errno's text).
    fn io_failure(&self, what: &str) -> Error {
        Error::Io {
            what: what.to_owned(),
            error: io::Error::last_os_error(),
        }
    }

    // -- control file, state and trace ----------------------------------------

    /// Carries out one control-file command (see wlcsim's README).
    ///
    /// # Errors
    /// [`Error::Refused`] with the simulator's reason when it refuses the
    /// command; [`Error::BadCommand`] for text that is not one line;
    /// [`Error::Io`] when it cannot be sent.
    pub fn control(&self, command: &str) -> Result<()> {
        if command.contains('\n') || command.trim().is_empty() {
            return Err(Error::BadCommand(command.to_owned()));
        }
        let line = c_string("sending a command", command)?;
        let mut reason: *mut c_char = ptr::null_mut();
        // SAFETY: a live test bed, a NUL-terminated line and a reason to
        // fill, owned from here on.
        let rc = unsafe { ffi::wlcsim_tb_command(self.tb.as_ptr(), line.as_ptr(), &mut reason) };
        // SAFETY: null or a reason the core returned for the caller to free.
        let reason = unsafe { CoreString::take(reason) };
        match rc {
            0 => Ok(()),
            1 => Err(Error::Refused {
                command: command.to_owned(),
                reason: reason.map_or_else(|| "refused".to_owned(), |r| r.to_string_lossy()),
            }),
            _ => Err(self.io_failure("writing control/ctl")),
        }
    }

    /// The current settings and counters (a fresh read of `control/state`).
    ///
    /// # Errors
    /// [`Error::Io`] when it cannot be read, [`Error::State`] when it holds
    /// no state.
    pub fn state(&self) -> Result<State> {
        // SAFETY: a live test bed; the text returned is owned from here on.
        let text = unsafe { CoreString::take(ffi::wlcsim_tb_state_json(self.tb.as_ptr())) }
            .ok_or_else(|| self.io_failure("reading control/state"))?
            .to_string_lossy();
        State::parse(&text).ok_or(Error::State(text))
    }

    // The trace from line `from_mark` on, and the lines that are no event.
    fn trace_lines(&self, from_mark: usize) -> Result<TraceFile> {
        // SAFETY: a live test bed; the snapshot returned is owned from here
        // on.
        let snapshot =
            unsafe { Snapshot::take(ffi::wlcsim_tb_trace_read(self.tb.as_ptr(), from_mark)) }
                .ok_or_else(|| self.io_failure("reading the trace"))?;
        Ok(TraceFile::from_snapshot(&snapshot, from_mark + 1))
    }

    /// Every event traced so far.
    ///
    /// # Errors
    /// [`Error::Io`] when the trace cannot be read.
    pub fn trace(&self) -> Result<Vec<TraceEvent>> {
        self.trace_from(0)
    }

    /// The events traced from `from_mark` on (see [`Simulator::trace_mark`]).
    ///
    /// # Errors
    /// [`Error::Io`] when the trace cannot be read.
    pub fn trace_from(&self, from_mark: usize) -> Result<Vec<TraceEvent>> {
        self.trace_lines(from_mark).map(|trace| trace.events)
    }

    /// Every event traced so far, and the lines that were no event (a last
    /// line still being written is one).
    ///
    /// # Errors
    /// [`Error::Io`] when the trace cannot be read.
    pub fn trace_file(&self) -> Result<TraceFile> {
        self.trace_lines(0)
    }

    /// The events of kind `ev` (and of `attr`, when given) traced so far.
    ///
    /// # Errors
    /// [`Error::Io`] when the trace cannot be read.
    pub fn events(&self, ev: &str, attr: Option<&str>) -> Result<Vec<TraceEvent>> {
        let mut events = self.trace()?;
        events.retain(|e| e.ev == ev && (attr.is_none() || e.attr() == attr));
        Ok(events)
    }

    /// Waits for the first event of kind `ev` (and of `attr`, when given)
    /// from `from_mark` on (see [`Simulator::trace_mark`]) and returns it: at
    /// once when it is traced already, else as soon as it is.
    ///
    /// # Errors
    /// [`Error::NoEvent`] when none comes within `timeout` (`no "poll" event
    /// on txdone in the trace within 5000 ms`) or when the simulator ends
    /// first (`... in the trace: wlcsim ended first: ` and its log);
    /// [`Error::Io`] when the trace cannot be read.
    pub fn wait_for(
        &self,
        ev: &str,
        attr: Option<&str>,
        from_mark: usize,
        timeout: Duration,
    ) -> Result<TraceEvent> {
        let what = match attr {
            Some(attr) => format!("\"{ev}\" event on {attr}"),
            None => format!("\"{ev}\" event"),
        };
        let c_ev = c_string("naming an event", ev)?;
        let c_attr = c_string("naming an attribute", attr.unwrap_or(""))?;
        let mut line = 0usize;
        // SAFETY: a live test bed, two NUL-terminated names and a line to
        // fill.
        let rc = unsafe {
            ffi::wlcsim_tb_wait_for(
                self.tb.as_ptr(),
                c_ev.as_ptr(),
                c_attr.as_ptr(),
                from_mark,
                millis(timeout),
                &mut line,
            )
        };
        if rc != 0 {
            let error = io::Error::last_os_error();
            if matches!(error.raw_os_error(), Some(libc::ETIMEDOUT | libc::ESRCH)) {
                let message = self.core_error();
                let why = match message.strip_prefix(&format!("no {what} in the trace")) {
                    Some(why) => why.to_owned(),
                    None => format!(": {message}"),
                };
                return Err(Error::NoEvent { what, why });
            }
            return Err(Error::Io {
                what: format!("waiting for the {what}"),
                error,
            });
        }
        self.trace_lines(line)?
            .events
            .into_iter()
            .next()
            .filter(|event| event.line == line + 1)
            .ok_or_else(|| Error::NoEvent {
                what,
                why: format!(": trace line {} is gone", line + 1),
            })
    }

    /// A mark of the trace so far (the number of its lines), for
    /// [`Simulator::trace_from`] and [`Simulator::wait_for`]: only later
    /// events count from it. While every line is an event (as `wlcsim`
    /// writes them) it is also the number of events,
    /// `sim.trace()?[mark..]`.
    ///
    /// # Errors
    /// None; a `Result` as it always was.
    pub fn trace_mark(&self) -> Result<usize> {
        // SAFETY: a live test bed.
        Ok(unsafe { ffi::wlcsim_tb_trace_mark(self.tb.as_ptr()) })
    }

    /// The bytes of every write to `attr` that the simulator took, in order.
    ///
    /// # Errors
    /// [`Error::Io`] when the trace cannot be read.
    pub fn writes(&self, attr: &str) -> Result<Vec<Vec<u8>>> {
        Ok(self
            .events("write", Some(attr))?
            .iter()
            .filter(|e| e.record.result != -1)
            .map(|e| e.bytes().unwrap_or_default())
            .collect())
    }

    // -- typed commands ------------------------------------------------------

    /// Switches a fault on (`fault NAME`).
    ///
    /// # Errors
    /// As [`Simulator::control`], for this and every command below.
    pub fn fault(&self, fault: Fault) -> Result<()> {
        self.control(&format!("fault {}", fault.name()))
    }

    /// Switches a fault on for its next use only: `fault` in the words
    /// after `fault` (`"bad_crc"`, `"refuse txlen EBUSY"`, `"error_frame 5"`).
    pub fn fault_once(&self, fault: &str) -> Result<()> {
        self.control(&format!("fault once {fault}"))
    }

    /// Switches a fault on for its next `times` uses.
    pub fn fault_times(&self, times: u32, fault: &str) -> Result<()> {
        self.control(&format!("fault times {times} {fault}"))
    }

    /// Makes every write to `attr` fail with `errno` (a name such as
    /// `"EBUSY"`, or a number).
    pub fn refuse(&self, attr: &str, errno: &str) -> Result<()> {
        self.control(&format!("fault refuse {attr} {errno}"))
    }

    /// Makes `attr` disappear from its directory (ENOENT).
    pub fn missing(&self, attr: &str) -> Result<()> {
        self.control(&format!("fault missing {attr}"))
    }

    /// Answers framed requests with an error frame carrying `code`.
    pub fn error_frame(&self, code: u8) -> Result<()> {
        self.control(&format!("fault error_frame {code}"))
    }

    /// Wakes `flag`'s (`"txdone"` or `"rxdone"`) pollers `wakes` times
    /// while it still reads 0.
    pub fn spurious(&self, flag: &str, wakes: u32) -> Result<()> {
        self.control(&format!("fault spurious_{flag} {wakes}"))
    }

    /// Puts `count` bytes 0xee after the answer frame's CRC.
    pub fn trailing_bytes(&self, count: u32) -> Result<()> {
        self.control(&format!("fault trailing_bytes {count}"))
    }

    /// Makes rxlen announce `extra` bytes more than rxdata holds.
    pub fn rxlen_excess(&self, extra: u32) -> Result<()> {
        self.control(&format!("fault rxlen_excess {extra}"))
    }

    /// Answers with another frame type: `frame_type`, or the request's + 1.
    pub fn wrong_type(&self, frame_type: Option<u8>) -> Result<()> {
        match frame_type {
            Some(t) => self.control(&format!("fault wrong_type {t}")),
            None => self.control("fault wrong_type"),
        }
    }

    /// Clears every fault.
    pub fn clear(&self) -> Result<()> {
        self.control("clear")
    }

    /// Clears one fault (`clear_fault("refuse", Some("txlen"))`).
    pub fn clear_fault(&self, name: &str, attr: Option<&str>) -> Result<()> {
        match attr {
            Some(attr) => self.control(&format!("clear {name} {attr}")),
            None => self.control(&format!("clear {name}")),
        }
    }

    /// Back to the start-up state: values, faults, delays, replies, counters.
    pub fn reset(&self) -> Result<()> {
        self.control("reset")
    }

    /// Makes `attr` read `text` followed by a line end.
    pub fn set(&self, attr: &str, text: &str) -> Result<()> {
        self.control(&format!("set {attr} {text}"))
    }

    /// Makes `attr` read exactly `bytes` (empty: an empty attribute).
    pub fn set_raw(&self, attr: &str, bytes: &[u8]) -> Result<()> {
        self.control(format!("setraw {attr} {}", hex::encode(bytes)).trim_end())
    }

    /// Wakes `attr`'s pollers without changing its value.
    pub fn notify(&self, attr: &str) -> Result<()> {
        self.control(&format!("notify {attr}"))
    }

    /// Raises txdone `delay` after the txlen write (whole milliseconds).
    pub fn delay_txdone(&self, delay: Duration) -> Result<()> {
        self.control(&format!("delay txdone {}", delay.as_millis()))
    }

    /// Raises rxdone (with the answer) `delay` after txdone rose.
    pub fn delay_rxdone(&self, delay: Duration) -> Result<()> {
        self.control(&format!("delay rxdone {}", delay.as_millis()))
    }

    /// Answers framed requests of `frame_type` with `payload`.
    pub fn reply(&self, frame_type: u8, payload: &[u8]) -> Result<()> {
        self.control(format!("reply {frame_type} {}", hex::encode(payload)).trim_end())
    }

    /// Answers framed requests of every type without a reply of its own
    /// with `payload` (`reply * HEX`).
    pub fn reply_all(&self, payload: &[u8]) -> Result<()> {
        self.control(format!("reply * {}", hex::encode(payload)).trim_end())
    }

    /// Answers framed requests of `frame_type` with `payloads`, one per
    /// answered request in order; the last one repeats.
    pub fn replies(&self, frame_type: u8, payloads: &[&[u8]]) -> Result<()> {
        let list: Vec<String> = payloads.iter().map(|p| hex::encode(p)).collect();
        self.control(format!("reply {frame_type} {}", list.join(" ")).trim_end())
    }

    /// Echoes requests of `frame_type` again (`None`: drops every reply).
    pub fn reply_echo(&self, frame_type: Option<u8>) -> Result<()> {
        match frame_type {
            Some(t) => self.control(&format!("reply {t} echo")),
            None => self.control("reply * echo"),
        }
    }

    /// Answers authentication messages with `answers` in order; the last
    /// one repeats.
    pub fn auth_replies(&self, answers: &[&[u8]]) -> Result<()> {
        let list: Vec<String> = answers.iter().map(|a| hex::encode(a)).collect();
        self.control(&format!("auth_reply {}", list.join(" ")))
    }

    /// Echoes authentication messages again.
    pub fn auth_reply_echo(&self) -> Result<()> {
        self.control("auth_reply echo")
    }

    /// Runs `command` (any control command) `after` from now (whole
    /// milliseconds); the simulator checks it at once.
    pub fn at(&self, after: Duration, command: &str) -> Result<()> {
        self.control(&format!("at {}ms {command}", after.as_millis()))
    }

    /// Drops every timed command not yet run.
    pub fn at_cancel(&self) -> Result<()> {
        self.control("at cancel")
    }
}

impl Drop for Simulator {
    fn drop(&mut self) {
        // SAFETY: owned since with_options(), freed only here; the core
        // stops, unmounts and removes what runs.
        unsafe { ffi::wlcsim_tb_free(self.tb.as_ptr()) }
    }
}

// A time-out in whole milliseconds for the core, at most `c_int`'s range.
fn millis(duration: Duration) -> i32 {
    i32::try_from(duration.as_millis()).unwrap_or(i32::MAX)
}
