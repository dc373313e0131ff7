/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/* SPDX-License-Identifier: Apache-2.0 */

/*
 * alloc_counter.so - an LD_PRELOAD shim that counts heap calls.
 *
 * Wraps malloc, calloc, realloc, free and the aligned allocators, forwards
 * each to the C library's own entry points, and keeps process-wide counts.
 * A program that wants the counts looks up wlc_alloc_counts() with
 * dlsym(RTLD_DEFAULT, ...); without the shim the symbol is simply absent.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>

#include "alloc_counter.h"

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *pointer, size_t size);
extern void __libc_free(void *pointer);
extern void *__libc_memalign(size_t alignment, size_t size);

static _Atomic uint64_t mallocs;
static _Atomic uint64_t callocs;
static _Atomic uint64_t reallocs;
static _Atomic uint64_t frees;
static _Atomic uint64_t alignedAllocs;
static _Atomic uint64_t bytes;

#define COUNT(counter) atomic_fetch_add_explicit(&(counter), 1, memory_order_relaxed)
#define ADD_BYTES(n)   atomic_fetch_add_explicit(&bytes, (uint64_t)(n), memory_order_relaxed)

void wlc_alloc_counts(struct WlcAllocCounts *counts) {
    counts->mallocs = atomic_load(&mallocs);
    counts->callocs = atomic_load(&callocs);
    counts->reallocs = atomic_load(&reallocs);
    counts->frees = atomic_load(&frees);
    counts->alignedAllocs = atomic_load(&alignedAllocs);
    counts->bytes = atomic_load(&bytes);
}

void *malloc(size_t size) {
    COUNT(mallocs);
    ADD_BYTES(size);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    COUNT(callocs);
    ADD_BYTES(count * size);
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size) {
    COUNT(reallocs);
    ADD_BYTES(size);
    return __libc_realloc(pointer, size);
}

void free(void *pointer) {
    /* free(NULL) is no heap work; glibc's own paths call it often. */
    if (pointer != NULL) COUNT(frees);
    __libc_free(pointer);
}

void *memalign(size_t alignment, size_t size) {
    COUNT(alignedAllocs);
    ADD_BYTES(size);
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void **result, size_t alignment, size_t size) {
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *pointer = memalign(alignment, size);
    if (pointer == NULL) return ENOMEM;
    *result = pointer;
    return 0;
}
