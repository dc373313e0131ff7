// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Finds the test bed core and its header, and generates the bindings.
//!
//! Two ways, checked in this order, as wlcproto-sys finds the library:
//! - `WLCPROTO_BUILD_DIR` names a CMake build tree: the core is taken from
//!   its `libs/testbed/` and the header from `WLCSIM_TESTBED_INCLUDE_DIR`,
//!   else from the source tree this crate lies in
//!   (`../../libs/testbed/include`).
//! - otherwise pkg-config's `wlcsim-testbed` module (written by
//!   `cmake --install` with the `testbed` component) gives the library and
//!   include directories.

use std::env;
use std::path::{Path, PathBuf};

/// The core's header, below an include directory.
const HEADER: &str = "wlcsim/testbed_core.h";
/// The core's whole interface: its functions and types share one prefix.
const FUNCTIONS: &str = "wlcsim_tb_.*";
const TYPES: &str = "wlcsim_tb_.*";
/// The C library's typedefs behind uint8_t and the like, which bindgen
/// would emit beside the plain Rust types it uses.
const BLOCKED_TYPES: &str = "__u?int(8|16|32|64)_t";
const LIBRARY: &str = "libwlcsim_testbed.so";

fn main() {
    println!("cargo:rerun-if-env-changed=WLCPROTO_BUILD_DIR");
    println!("cargo:rerun-if-env-changed=WLCSIM_TESTBED_INCLUDE_DIR");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");

    let include_dir = match env::var_os("WLCPROTO_BUILD_DIR") {
        Some(build) => from_build_tree(Path::new(&build)),
        None => from_pkg_config(),
    };
    let header = include_dir.join(HEADER);
    if !header.is_file() {
        panic!("wlcproto-testbed-sys: {} not found", header.display());
    }
    println!("cargo:rerun-if-changed={}", header.display());
    println!("cargo:include={}", include_dir.display());

    let bindings = bindgen::Builder::default()
        .header(header.to_string_lossy())
        .allowlist_function(FUNCTIONS)
        .allowlist_type(TYPES)
        .blocklist_type(BLOCKED_TYPES)
        .size_t_is_usize(true)
        .layout_tests(true)
        .derive_default(true)
        .generate()
        .unwrap_or_else(|_| {
            panic!(
                "wlcproto-testbed-sys: bindgen could not read {}",
                header.display()
            )
        });
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    bindings
        .write_to_file(out.join("bindings.rs"))
        .expect("wlcproto-testbed-sys: cannot write the bindings");
}

fn from_build_tree(build: &Path) -> PathBuf {
    let lib_dir = build.join("libs/testbed");
    if !lib_dir.join(LIBRARY).exists() {
        panic!(
            "wlcproto-testbed-sys: WLCPROTO_BUILD_DIR={}: no libs/testbed/{LIBRARY} (build the test bed first)",
            build.display()
        );
    }
    println!("cargo:rerun-if-changed={}", lib_dir.join(LIBRARY).display());
    println!("cargo:rustc-link-search=native={}", lib_dir.display());
    println!("cargo:rustc-link-lib=dylib=wlcsim_testbed");
    match env::var_os("WLCSIM_TESTBED_INCLUDE_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => Path::new(env!("CARGO_MANIFEST_DIR")).join("../../libs/testbed/include"),
    }
}

fn from_pkg_config() -> PathBuf {
    let library = pkg_config::Config::new()
        .probe("wlcsim-testbed")
        .unwrap_or_else(|error| {
            panic!(
                "wlcproto-testbed-sys: the test bed core was not found: {error}\n\
                 install it (cmake --install with the testbed component, which writes \
                 wlcsim-testbed.pc) or set WLCPROTO_BUILD_DIR to a CMake build tree"
            )
        });
    match env::var_os("WLCSIM_TESTBED_INCLUDE_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => library
            .include_paths
            .into_iter()
            .find(|dir| dir.join(HEADER).is_file())
            .expect("wlcproto-testbed-sys: no include directory of wlcsim-testbed holds wlcsim/testbed_core.h"),
    }
}
