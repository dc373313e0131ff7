// SPDX-License-Identifier: GPL-2.0-only
/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/*
 * wlc_ref: the simulated charging pad. A framed request is answered with a
 * frame of the same type and sequence number, an authentication message
 * with raw bytes; the faults set through debugfs shape the answer.
 *
 * Frame: header (type in bits 4..0, sequence number in bits 7..5), payload
 * length, payload, CRC-8 over all of them.
 */
#include <linux/errno.h>
#include <linux/minmax.h>
#include <linux/string.h>

#include "wlc_ref.h"

/*
 * CRC-8, polynomial 0x07, MSB first, from 0xff, no final XOR. Written out
 * rather than taken from lib/crc8, which distributions build as a module:
 * this one then loads with insmod alone.
 */
u8 wlc_ref_crc8(const u8 *data, size_t len)
{
	u8 crc = 0xff;
	int bit;

	while (len--) {
		crc ^= *data++;
		for (bit = 0; bit < 8; bit++)
			crc = crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1;
	}
	return crc;
}

static int wlc_ref_framed_answer(const u8 *req, size_t len,
				 const struct wlc_ref_ctl *ctl, u8 *out,
				 size_t cap)
{
	const struct wlc_ref_faults *f = &ctl->faults;
	const u8 *payload;
	size_t n, size;
	u8 type, seq;

	if (len < 3)
		return -EINVAL;
	n = req[1];
	if (n + 3 > len || wlc_ref_crc8(req, n + 2) != req[n + 2])
		return -EINVAL;
	type = req[0] & 0x1f;
	seq = req[0] >> 5;
	payload = req + 2;

	if (ctl->reply_len >= 0) {
		payload = ctl->reply;
		n = ctl->reply_len;
	}
	if (f->error_frame >= 0) {
		type = WLC_REF_ERROR_FRAME;
		payload = &out[2];
		out[2] = f->error_frame;
		n = 1;
	} else if (f->wrong_type) {
		/* The next type; 30 wraps to 0, never to the error frame. */
		type = (type + 1) % WLC_REF_ERROR_FRAME;
	}
	if (f->wrong_seq)
		seq = (seq + 1) & 0x07;

	size = n + 3 + f->trailing_bytes;
	if (size > cap)
		return -EINVAL;
	memmove(&out[2], payload, n);
	out[0] = type | seq << 5;
	out[1] = n;
	out[n + 2] = wlc_ref_crc8(out, n + 2);
	if (f->bad_length)
		out[1] = n + 1;
	if (f->bad_crc)
		out[n + 2] = ~out[n + 2];
	memset(&out[n + 3], 0xee, f->trailing_bytes);
	return size;
}

/*
 * Writes the pad's answer to @req into @out; returns its length, or
 * -EINVAL when the request is not understood and gets no answer.
 */
int wlc_ref_pad_answer(const u8 *req, size_t len, bool auth,
		       const struct wlc_ref_ctl *ctl, u8 *out, size_t cap)
{
	if (!auth)
		return wlc_ref_framed_answer(req, len, ctl, out, cap);
	if (ctl->auth_reply_len >= 0) {
		req = ctl->auth_reply;
		len = ctl->auth_reply_len;
	}
	len = min(len, cap);
	memcpy(out, req, len);
	return len;
}
