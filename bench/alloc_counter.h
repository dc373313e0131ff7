/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/* SPDX-License-Identifier: Apache-2.0 */

/* Counts kept by alloc_counter.so; read with wlc_alloc_counts(). */
#ifndef WLC_ALLOC_COUNTER_H
#define WLC_ALLOC_COUNTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct WlcAllocCounts {
    uint64_t mallocs;
    uint64_t callocs;
    uint64_t reallocs;
    uint64_t frees;         /* of non-null pointers */
    uint64_t alignedAllocs; /* memalign, aligned_alloc, posix_memalign */
    uint64_t bytes;         /* requested by all of the above */
};

typedef void (*WlcAllocCountsFn)(struct WlcAllocCounts *counts);

#ifdef __cplusplus
}
#endif

#endif
