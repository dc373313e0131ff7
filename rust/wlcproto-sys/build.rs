// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

//! Finds the library and its header, and generates the bindings.
//!
//! Two ways, checked in this order:
//! - `WLCPROTO_BUILD_DIR` names a CMake build tree: the library is taken
//!   from its `src/` and the header from `WLCPROTO_INCLUDE_DIR`, else from
//!   the source tree this crate lies in (`../../include`).
//! - otherwise pkg-config's `wlcproto` module (written by `cmake --install`)
//!   gives the library and include directories.

use std::env;
use std::path::{Path, PathBuf};

/// The functions the library exports, exactly (src/libwlcproto.map; the
/// same lists are Android.bp's bindgen flags, and
/// scripts/check-android-bp.py keeps the three in step).
const FUNCTIONS: &[&str] = &[
    "initWlcProto",
    "crc8",
    "getPacketTlv",
    "sendPropRequest",
    "sendBidiRequest",
    "sendWpcAuthRequest",
    "setAuthStart",
    "isDevicePresent",
    "getPTMC",
    "setQiId",
    "getWLCAlignment",
    "setFeature",
    "getFeature",
    "getWlcInfo",
    "getFanLevelHint",
    "uploadFwUpdateData",
];
const TYPES: &[&str] = &["WlcStatus", "WlcInfoId", "FwUpdateData"];
/// The header's constants: status codes, sizes, info ids, alignment
/// states and the firmware-update flag. They keep the type bindgen gives
/// macros (u32), as Android.bp's rust_bindgen makes them.
const CONSTANTS: &str = "WLC_.*|ALIGNMENT_STATE_.*";
/// The C library's typedefs behind uint8_t and the like, which bindgen
/// would emit beside the plain Rust types it uses.
const BLOCKED_TYPES: &str = "__u?int(8|16|32|64)_t";

fn main() {
    println!("cargo:rerun-if-env-changed=WLCPROTO_BUILD_DIR");
    println!("cargo:rerun-if-env-changed=WLCPROTO_INCLUDE_DIR");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");

    let include_dir = match env::var_os("WLCPROTO_BUILD_DIR") {
        Some(build) => from_build_tree(Path::new(&build)),
        None => from_pkg_config(),
    };
    let header = include_dir.join("wlcproto.h");
    if !header.is_file() {
        panic!("wlcproto-sys: {} not found", header.display());
    }
    println!("cargo:rerun-if-changed={}", header.display());
    // For dependents' build scripts (DEP_WLCPROTO_INCLUDE) and for the
    // crate itself (the header the bindings were made from).
    println!("cargo:include={}", include_dir.display());
    println!("cargo:rustc-env=WLCPROTO_HEADER={}", header.display());

    let mut builder = bindgen::Builder::default()
        .header(header.to_string_lossy())
        .allowlist_var(CONSTANTS)
        .blocklist_type(BLOCKED_TYPES)
        .size_t_is_usize(true)
        .layout_tests(true)
        .derive_default(true)
        .derive_eq(true);
    for function in FUNCTIONS {
        builder = builder.allowlist_function(function);
    }
    for ty in TYPES {
        builder = builder.allowlist_type(ty);
    }
    let bindings = builder
        .generate()
        .unwrap_or_else(|_| panic!("wlcproto-sys: bindgen could not read {}", header.display()));
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    bindings
        .write_to_file(out.join("bindings.rs"))
        .expect("wlcproto-sys: cannot write the bindings");
}

fn from_build_tree(build: &Path) -> PathBuf {
    let lib_dir = build.join("src");
    if !lib_dir.join("libwlcproto_aidl-default.so").exists() {
        panic!(
            "wlcproto-sys: WLCPROTO_BUILD_DIR={}: no src/libwlcproto_aidl-default.so (build the library first)",
            build.display()
        );
    }
    println!(
        "cargo:rerun-if-changed={}",
        lib_dir.join("libwlcproto_aidl-default.so").display()
    );
    println!("cargo:rustc-link-search=native={}", lib_dir.display());
    println!("cargo:rustc-link-lib=dylib=wlcproto_aidl-default");
    match env::var_os("WLCPROTO_INCLUDE_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => Path::new(env!("CARGO_MANIFEST_DIR")).join("../../include"),
    }
}

fn from_pkg_config() -> PathBuf {
    let library = pkg_config::Config::new()
        .probe("wlcproto")
        .unwrap_or_else(|error| {
            panic!(
                "wlcproto-sys: the library was not found: {error}\n\
                 install it (cmake --install, which writes wlcproto.pc) or set \
                 WLCPROTO_BUILD_DIR to a CMake build tree"
            )
        });
    match env::var_os("WLCPROTO_INCLUDE_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => library
            .include_paths
            .into_iter()
            .find(|dir| dir.join("wlcproto.h").is_file())
            .expect("wlcproto-sys: no include directory of wlcproto holds wlcproto.h"),
    }
}
