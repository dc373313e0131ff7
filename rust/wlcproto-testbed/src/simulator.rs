// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Starting, steering and stopping one `wlcsim`.

use std::ffi::OsString;
use std::fs::{self, File, OpenOptions};
use std::io::{self, Write};
use std::os::unix::process::CommandExt;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, ExitStatus, Stdio};
use std::thread;
use std::time::{Duration, Instant};

use crate::state::State;
use crate::trace::{read_trace, read_trace_file, TraceEvent, TraceFile};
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

/// How long a stop waits for the simulator to end after SIGTERM.
const STOP_GRACE: Duration = Duration::from_secs(10);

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

/// A running `wlcsim`, mounted in a fresh temporary directory; stopped,
/// unmounted and removed when dropped.
///
/// The simulator gets SIGTERM when the thread that started it ends (so
/// that a killed test leaves no mount behind): keep it in the thread that
/// started it, as a test does.
#[derive(Debug)]
pub struct Simulator {
    child: Option<Child>,
    root: PathBuf,
    mount_point: PathBuf,
    trace_path: PathBuf,
    log_path: PathBuf,
    last_status: Option<ExitStatus>,
}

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
    /// not mount in time; [`Error::Io`] when the directory cannot be made.
    pub fn with_options(options: &Options) -> Result<Simulator> {
        let program = find_wlcsim(options.wlcsim.as_deref())?;
        let root = tempfile::Builder::new()
            .prefix("wlcsim-")
            .tempdir()
            .map_err(|error| io_error("making the simulator's directory", error))?
            // Removed by hand, and only once nothing is mounted in it.
            .into_path();
        let mut sim = Simulator {
            child: None,
            mount_point: root.join("mnt"),
            trace_path: root.join("trace.jsonl"),
            log_path: root.join("wlcsim.log"),
            root,
            last_status: None,
        };
        sim.spawn(&program, options)?;
        sim.wait_until_mounted(options.mount_timeout)?;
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
        let device = std::env::var_os("WLCSIM_FUSE_DEVICE").unwrap_or_else(|| "/dev/fuse".into());
        Path::new(&device).exists()
    }

    fn spawn(&mut self, program: &Path, options: &Options) -> Result<()> {
        fs::create_dir(&self.mount_point).map_err(|e| io_error("making the mount point", e))?;
        let log = File::create(&self.log_path).map_err(|e| io_error("making the log", e))?;
        let log_too = log
            .try_clone()
            .map_err(|e| io_error("sharing the log", e))?;
        let mut command = Command::new(program);
        command
            .arg(&self.mount_point)
            .arg("--trace")
            .arg(&self.trace_path);
        if let Some(json) = &options.scenario_json {
            let file = self.root.join("scenario.json");
            fs::write(&file, json).map_err(|e| io_error("writing the scenario", e))?;
            command.arg("--scenario").arg(file);
        }
        if let Some(file) = &options.scenario_file {
            command.arg("--scenario").arg(file);
        }
        command
            .args(&options.args)
            .stdin(Stdio::null())
            .stdout(log)
            .stderr(log_too);
        // SAFETY: between fork and exec only async-signal-safe calls: a
        // session of its own (a terminal's Ctrl-C reaches the test, whose
        // clean-up then stops the simulator in order) and SIGTERM when the
        // starting thread dies (wlcsim unmounts on SIGTERM).
        unsafe {
            command.pre_exec(|| {
                if libc::setsid() < 0
                    || libc::prctl(libc::PR_SET_PDEATHSIG, libc::SIGTERM, 0, 0, 0) != 0
                {
                    return Err(io::Error::last_os_error());
                }
                Ok(())
            });
        }
        let child = command
            .spawn()
            .map_err(|e| io_error(&format!("starting {}", program.display()), e))?;
        self.child = Some(child);
        Ok(())
    }

    fn wait_until_mounted(&mut self, timeout: Duration) -> Result<()> {
        let deadline = Instant::now() + timeout;
        let state = self.mount_point.join("control/state");
        loop {
            let exited = match self.child.as_mut() {
                Some(child) => child
                    .try_wait()
                    .map_err(|e| io_error("waiting for wlcsim", e))?,
                None => None,
            };
            if let Some(status) = exited {
                self.child = None;
                self.last_status = Some(status);
                let log = self.log().trim().to_owned();
                return Err(if status.code() == Some(EXIT_NO_FUSE) {
                    Error::FuseUnavailable { log }
                } else {
                    Error::Start(format!("wlcsim exited with {status}: {log}"))
                });
            }
            if mounted(&self.mount_point) && state.exists() {
                return Ok(());
            }
            if Instant::now() > deadline {
                return Err(Error::Start(format!(
                    "not mounted within {} ms: {}",
                    timeout.as_millis(),
                    self.log().trim()
                )));
            }
            thread::sleep(Duration::from_millis(5));
        }
    }

    /// Stops the simulator (SIGTERM; SIGKILL and a lazy unmount when it
    /// does not end within 10 s), unmounts it and removes its directory.
    /// Later calls do nothing and return `Ok`.
    ///
    /// # Errors
    /// [`Error::Exited`] when the simulator had ended with a failure, or
    /// did not end cleanly on SIGTERM; the clean-up is done all the same.
    pub fn stop(&mut self) -> Result<()> {
        let log = self.log();
        let status = self.stop_quietly();
        match status {
            Some(status) if !status.success() => Err(Error::Exited {
                status,
                log: log.trim().to_owned(),
            }),
            _ => Ok(()),
        }
    }

    /// How the last run ended, once it was stopped.
    pub fn exit_status(&self) -> Option<ExitStatus> {
        self.last_status
    }

    fn stop_quietly(&mut self) -> Option<ExitStatus> {
        let mut child = match self.child.take() {
            Some(child) => child,
            None => {
                self.remove_directory();
                return None;
            }
        };
        let mut status = child.try_wait().ok().flatten();
        if status.is_none() {
            // SAFETY: kill() with the pid of a child not yet reaped (so the
            // pid cannot have been reused) and a valid signal.
            unsafe { libc::kill(child.id() as libc::pid_t, libc::SIGTERM) };
            let deadline = Instant::now() + STOP_GRACE;
            while status.is_none() && Instant::now() < deadline {
                thread::sleep(Duration::from_millis(5));
                status = child.try_wait().ok().flatten();
            }
            if status.is_none() {
                lazy_unmount(&self.mount_point);
                let _ = child.kill();
                status = child.wait().ok();
            }
        }
        // A simulator that died leaves its mount behind, answering ENOTCONN.
        if mounted(&self.mount_point) {
            lazy_unmount(&self.mount_point);
        }
        self.remove_directory();
        self.last_status = status;
        status
    }

    fn remove_directory(&self) {
        // Never recurse into a live mount: that would delete through it.
        if self.root.exists() && !mounted(&self.mount_point) {
            let _ = fs::remove_dir_all(&self.root);
        }
    }

    /// True while the simulator runs and is not stopped.
    pub fn running(&mut self) -> bool {
        match self.child.as_mut() {
            Some(child) => matches!(child.try_wait(), Ok(None)),
            None => false,
        }
    }

    /// The simulator's process id, while it runs.
    pub fn pid(&self) -> Option<u32> {
        self.child.as_ref().map(Child::id)
    }

    // -- where it is --------------------------------------------------------

    /// Where the simulator is mounted.
    pub fn mount_point(&self) -> &Path {
        &self.mount_point
    }

    /// The driver's device directory (`rxdata`, `txlen`, `alignment`, ...).
    pub fn dev_dir(&self) -> PathBuf {
        self.mount_point.join("wireless/device")
    }

    /// The wireless power-supply directory (`serial_number`).
    pub fn psp_dir(&self) -> PathBuf {
        self.mount_point.join("wireless")
    }

    /// The battery power-supply directory (`fan_level`).
    pub fn batt_dir(&self) -> PathBuf {
        self.mount_point.join("battery")
    }

    /// The trace file.
    pub fn trace_path(&self) -> &Path {
        &self.trace_path
    }

    /// The three variables that point the library at this simulator, as
    /// name and value pairs (for a child process's environment).
    pub fn environment(&self) -> [(&'static str, PathBuf); 3] {
        [
            ("VENDOR_VELTRA_WLC_DEV_DIR", self.dev_dir()),
            ("VENDOR_VELTRA_WLC_PSP_DIR", self.psp_dir()),
            ("VENDOR_VELTRA_BATT_PSP_DIR", self.batt_dir()),
        ]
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
        if attr == "serial_number" {
            self.psp_dir().join(attr)
        } else if attr.starts_with("battery/") {
            self.mount_point.join(attr)
        } else {
            self.dev_dir().join(attr)
        }
    }

    /// What `attr` reads now, as any reader sees it (traced).
    ///
    /// # Errors
    /// [`Error::Io`] when it cannot be read.
    pub fn read(&self, attr: &str) -> Result<String> {
        let bytes =
            fs::read(self.path(attr)).map_err(|e| io_error(&format!("reading {attr}"), e))?;
        Ok(String::from_utf8_lossy(&bytes).into_owned())
    }

    /// What the simulator printed (refused commands, errors).
    pub fn log(&self) -> String {
        fs::read(&self.log_path)
            .map(|b| String::from_utf8_lossy(&b).into_owned())
            .unwrap_or_default()
    }

    // -- control file, state and trace ----------------------------------------

    /// Carries out one control-file command (see wlcsim's README).
    ///
    /// # Errors
    /// [`Error::Refused`] with the simulator's reason when it refuses the
    /// command; [`Error::BadCommand`] for text that is not one line.
    pub fn control(&self, command: &str) -> Result<()> {
        if command.contains('\n') || command.trim().is_empty() {
            return Err(Error::BadCommand(command.to_owned()));
        }
        let mut ctl = OpenOptions::new()
            .write(true)
            .open(self.mount_point.join("control/ctl"))
            .map_err(|e| io_error("opening control/ctl", e))?;
        // One write: the simulator takes a command per write call.
        match ctl.write(format!("{command}\n").as_bytes()) {
            Ok(written) if written == command.len() + 1 => Ok(()),
            Ok(written) => Err(io_error(
                "writing control/ctl",
                io::Error::new(io::ErrorKind::WriteZero, format!("{written} bytes taken")),
            )),
            Err(error) if error.raw_os_error() == Some(libc::EINVAL) => Err(Error::Refused {
                command: command.to_owned(),
                reason: self.refusal(command),
            }),
            Err(error) => Err(io_error("writing control/ctl", error)),
        }
    }

    fn refusal(&self, command: &str) -> String {
        let events = self.events("control", None).unwrap_or_default();
        events
            .iter()
            .rev()
            .find(|e| {
                e.get("cmd").and_then(|c| c.as_str()) == Some(command.trim_end())
                    && e.get("ok").and_then(|ok| ok.as_bool()) != Some(true)
            })
            .and_then(|e| e.get("error").and_then(|r| r.as_str()).map(str::to_owned))
            .unwrap_or_else(|| "refused".to_owned())
    }

    /// The current settings and counters (a fresh read of `control/state`).
    ///
    /// # Errors
    /// [`Error::Io`] when it cannot be read, [`Error::State`] when it holds
    /// no state.
    pub fn state(&self) -> Result<State> {
        let text = fs::read_to_string(self.mount_point.join("control/state"))
            .map_err(|e| io_error("reading control/state", e))?;
        State::parse(&text).ok_or(Error::State(text))
    }

    /// Every event traced so far.
    ///
    /// # Errors
    /// As [`read_trace`].
    pub fn trace(&self) -> Result<Vec<TraceEvent>> {
        read_trace(&self.trace_path)
    }

    /// Every event traced so far, and the lines that were no event (a last
    /// line still being written is one).
    ///
    /// # Errors
    /// As [`read_trace_file`].
    pub fn trace_file(&self) -> Result<TraceFile> {
        read_trace_file(&self.trace_path)
    }

    /// The events of kind `ev` (and of `attr`, when given) traced so far.
    ///
    /// # Errors
    /// As [`read_trace`].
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
    /// first (`... in the trace: wlcsim ended first: ` and its log); as
    /// [`read_trace`].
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
        let deadline = Instant::now() + timeout;
        loop {
            // Asked before the trace is read, so that an event traced just
            // before the simulator ended is still found.
            let ended = !self.still_running();
            let found = self
                .trace()?
                .into_iter()
                .skip(from_mark)
                .find(|e| e.ev == ev && (attr.is_none() || e.attr() == attr));
            if let Some(event) = found {
                return Ok(event);
            }
            if ended {
                let log = self.log().trim().to_owned();
                let why = if log.is_empty() {
                    ": wlcsim ended first".to_owned()
                } else {
                    format!(": wlcsim ended first: {log}")
                };
                return Err(Error::NoEvent { what, why });
            }
            if Instant::now() >= deadline {
                return Err(Error::NoEvent {
                    what,
                    why: format!(" within {} ms", timeout.as_millis()),
                });
            }
            thread::sleep(Duration::from_millis(2));
        }
    }

    // True while the child runs; unlike running(), it reaps nothing, so
    // that it needs no `&mut self`.
    fn still_running(&self) -> bool {
        let child = match self.child.as_ref() {
            Some(child) => child,
            None => return false,
        };
        // SAFETY: a zeroed siginfo_t is a valid value for waitid to fill.
        let mut info: libc::siginfo_t = unsafe { std::mem::zeroed() };
        // SAFETY: waitid on our own child with a valid siginfo_t; WNOWAIT
        // leaves it to be reaped by stop().
        let rc = unsafe {
            libc::waitid(
                libc::P_PID,
                child.id() as libc::id_t,
                &mut info,
                libc::WEXITED | libc::WNOHANG | libc::WNOWAIT,
            )
        };
        // SAFETY: si_pid is set by a waitid that returned 0 (0 when the
        // child has not changed state).
        rc != 0 || unsafe { info.si_pid() } == 0
    }

    /// The number of events so far, to look at only later ones
    /// (`sim.trace()?[mark..]`).
    ///
    /// # Errors
    /// As [`read_trace`].
    pub fn trace_mark(&self) -> Result<usize> {
        Ok(self.trace()?.len())
    }

    /// The bytes of every write to `attr` that the simulator took, in order.
    ///
    /// # Errors
    /// As [`read_trace`].
    pub fn writes(&self, attr: &str) -> Result<Vec<Vec<u8>>> {
        Ok(self
            .events("write", Some(attr))?
            .iter()
            .filter(|e| e.get("result").is_some())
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
        self.stop_quietly();
    }
}

fn io_error(what: &str, error: io::Error) -> Error {
    Error::Io {
        what: what.to_owned(),
        error,
    }
}

/// True when `path` is a mount point, by /proc/self/mounts: a mount whose
/// simulator died cannot be stat'ed.
fn mounted(path: &Path) -> bool {
    let escaped = path
        .to_string_lossy()
        .replace('\\', "\\134")
        .replace(' ', "\\040")
        .replace('\t', "\\011")
        .replace('\n', "\\012");
    fs::read_to_string("/proc/self/mounts")
        .map(|mounts| {
            mounts
                .lines()
                .any(|line| line.split(' ').nth(1) == Some(escaped.as_str()))
        })
        .unwrap_or(false)
}

fn lazy_unmount(mount_point: &Path) {
    let _ = Command::new("fusermount3")
        .arg("-u")
        .arg("-z")
        .arg(mount_point)
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status();
}
