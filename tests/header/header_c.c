/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/* SPDX-License-Identifier: Apache-2.0 */

/* The public header must stand alone in a C11 translation unit. */
#include "wlcproto.h"

_Static_assert(sizeof(FwUpdateData) == 32, "six bytes, padding, six words");
_Static_assert(offsetof(FwUpdateData, words) == 8, "words at their natural alignment");

int wlcproto_header_c_probe(void) { return WLC_OK + (int)sizeof(WlcStatus); }
