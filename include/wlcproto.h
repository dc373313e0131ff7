/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/* SPDX-License-Identifier: Apache-2.0 */

/*
 * wlcproto.h - talk to a wireless-charger driver and, through it, to the
 * charging pad the phone lies on.
 *
 * Every operation reads or writes the driver's sysfs attribute files: framed,
 * CRC-checked requests go out through txdata/txlen and answers come back
 * through rxlen/rxdata, with the driver's done flags waited on with poll().
 * Status values (presence, alignment, features, capability values, fan
 * level) and controls (features, Qi ID, authentication start, firmware
 * update parameters) are single attribute reads and writes.
 *
 * Threading: calls must be serialised by the caller; the library keeps
 * module state (sequence counter, pacing deadline, last logged values) and
 * has no locks. Request calls block the calling thread in poll() and in the
 * pacing sleep.
 *
 * Call initWlcProto() once before anything else; crc8() and getPacketTlv()
 * need no set-up. Nothing stays open between calls.
 */
#ifndef WLCPROTO_H
#define WLCPROTO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Status codes
 * ---------------------------------------------------------------------- */

/*
 * Result of every operation but crc8(). An answer frame of the error type
 * returns the pad's own error code in the same value; pad codes share the
 * range of these codes.
 */
typedef int32_t WlcStatus;

#define WLC_OK                0  /* success */
#define WLC_ERR_SHORT_PACKET  1  /* answer frame of 2 bytes or fewer */
#define WLC_ERR_CRC           2  /* answer frame CRC mismatch */
#define WLC_ERR_INVALID       3  /* bad argument, attribute text or length */
#define WLC_ERR_IO            5  /* attribute cannot be opened, read or written */
#define WLC_ERR_NOT_FOUND     6  /* optional attribute or TLV tag absent */
#define WLC_ERR_TIMEOUT       9  /* done flag did not rise; channel reset asked */
#define WLC_ERR_SEQUENCE      10 /* answer carries another sequence number */
#define WLC_ERR_TLV_LENGTH    11 /* TLV item runs past the end of its buffer */
#define WLC_ERR_BUSY          12 /* driver busy (txlen EBUSY, authstart 'B') */
#define WLC_ERR_NOT_SUPPORTED 13 /* txlen EOPNOTSUPP, or info value unavailable */

/* Size of the library's request and answer buffers; the longest
 * authentication message that sendWpcAuthRequest() takes. */
#define WLC_BUFFER_SIZE 1024

/* Longest payload that a framed request carries. */
#define WLC_MAX_FRAME_PAYLOAD 125

/* ------------------------------------------------------------------------
 * Types
 * ---------------------------------------------------------------------- */

/* Index of a capability value for getWlcInfo(). */
typedef uint32_t WlcInfoId;

#define WLC_INFO_QISPEC        0
#define WLC_INFO_COMPATIBILITY 1
#define WLC_INFO_MAXPOWER      2
#define WLC_INFO_NEGOPOWER     3
#define WLC_INFO_TXLIMITREASON 4

/* Alignment states reported by getWLCAlignment(). */
#define ALIGNMENT_STATE_DOTS 0 /* driver shows "..." */
#define ALIGNMENT_STATE_M2C  1 /* driver shows "M2C" */
#define ALIGNMENT_STATE_OK   2 /* "OK", a percentage or an X-Y pair */
#define ALIGNMENT_STATE_NONE 3 /* anything else, or nothing read */

/*
 * Firmware-update parameters for uploadFwUpdateData(): six byte values, then
 * six word values, in the platform's ordinary C layout (natural alignment, no
 * packing).
 */
typedef struct {
    uint8_t bytes[6]; /* byte values 1 to 6, printed 0 to 255 */
    int32_t words[6]; /* word values 1 to 6, printed as signed decimal */
} FwUpdateData;

/* Bit of uploadFwUpdateData()'s flags that selects the long (12-number) form. */
#define WLC_FWUPDATE_LONG 0x1u

/* ------------------------------------------------------------------------
 * Set-up
 * ---------------------------------------------------------------------- */

/*
 * Read the three directory properties ("vendor.veltra.wlc.dev_dir",
 * "vendor.veltra.wlc.psp_dir", "vendor.veltra.batt.psp_dir") and build the
 * path of every driver attribute. Touches no attribute except one existence
 * test of fan_level in the device directory (the battery directory is used
 * when it is absent there). A second call re-reads the properties and
 * replaces every path.
 *
 * @return 0 when every path was built; -1 when a path could not be allocated
 *         (logged; the paths built before it are kept).
 */
int32_t initWlcProto(void);

/* ------------------------------------------------------------------------
 * Framing utilities (no set-up needed, no state, no log)
 * ---------------------------------------------------------------------- */

/*
 * CRC-8 with polynomial 0x07, MSB first, no reflection, no final XOR (from
 * initial value 0x00 this is CRC-8/SMBUS). Frames use initial value 0xFF. A
 * CRC can be carried on: pass the result of a previous call as @p crc.
 *
 * @param crc    initial register value, or a previous result.
 * @param data   bytes to cover; must not be null when @p length is above 0;
 *               not read (may be null) when @p length is 0.
 * @param length number of bytes at @p data.
 * @return the CRC register after the last byte (@p crc when @p length is 0).
 */
uint8_t crc8(uint8_t crc, const uint8_t *data, uint32_t length);

/*
 * Find the first item with @p tag in a payload of tag-length-value items
 * (tag byte, length byte L, L value bytes, items back to back). Nothing is
 * copied: *value points into @p buffer.
 *
 * @param buffer      the items; may be null only when @p length is 0.
 * @param length      number of bytes in @p buffer.
 * @param tag         the tag sought.
 * @param value       out, not null: address of the value; written only on WLC_OK.
 * @param valueLength out, not null: the item's L; written on WLC_OK and on
 *                    WLC_ERR_TLV_LENGTH when the item's length byte lies
 *                    inside the buffer.
 * @return WLC_OK; WLC_ERR_NOT_FOUND when no item has the tag (neither output
 *         written); WLC_ERR_TLV_LENGTH when the first item with the tag runs
 *         past the end, including an item cut after its tag byte (then
 *         @p valueLength is not written); WLC_ERR_INVALID for a null
 *         @p value or @p valueLength, or a null @p buffer with a length.
 */
WlcStatus getPacketTlv(const uint8_t *buffer, size_t length, uint8_t tag,
                       const uint8_t **value, uint8_t *valueLength);

/* ------------------------------------------------------------------------
 * Requests (block in the pacing sleep and the done-flag waits)
 *
 * Requests are kept 250 ms apart: each waits until 250 ms after the previous
 * successful answer was read. A done-flag wait that runs out makes the
 * library ask the driver for a channel reset (ccreset) and return
 * WLC_ERR_TIMEOUT. On every failure nothing is copied to @p response and
 * *responseLength keeps its value.
 * ---------------------------------------------------------------------- */

/*
 * Send a proprietary request: checks wpc_ready (refused unless it reads '1'
 * or 'Y'; a wpc_ready that cannot be opened lets the request through), wraps
 * @p data in a frame with the next sequence number and a CRC, sends it on
 * the proprietary stream and checks the answer frame.
 *
 * @param type           frame type, 0 to 31.
 * @param data           payload; may be null when @p length is 0.
 * @param length         payload length, at most WLC_MAX_FRAME_PAYLOAD.
 * @param response       out, may be null: the answer payload.
 * @param responseLength in/out, may be null: capacity of @p response on
 *                       entry; the payload length when it was copied.
 * @param timeoutMs      wait for the answer in ms (negative: no limit).
 * @return WLC_OK; WLC_ERR_IO (not ready, an attribute failed);
 *         WLC_ERR_INVALID (type above 31, payload above
 *         WLC_MAX_FRAME_PAYLOAD, null @p data with a length, or an answer
 *         larger than the capacity);
 *         WLC_ERR_SHORT_PACKET, WLC_ERR_SEQUENCE, WLC_ERR_CRC (bad answer);
 *         WLC_ERR_TIMEOUT, WLC_ERR_BUSY, WLC_ERR_NOT_SUPPORTED (transfer);
 *         or the pad's error code from an error frame (never 0).
 */
WlcStatus sendPropRequest(uint8_t type, const uint8_t *data, size_t length,
                          uint8_t *response, size_t *responseLength,
                          int32_t timeoutMs);

/*
 * Send a bidirectional request: as sendPropRequest() without the wpc_ready
 * check and the stream selection, with fixed 30 s waits for both directions.
 * The pacing wait and the read of rxdata that starts every request come
 * before the type and payload checks, so a bad type may first see
 * WLC_ERR_IO from a missing rxdata. Arguments and results as for
 * sendPropRequest().
 */
WlcStatus sendBidiRequest(uint8_t type, const uint8_t *data, size_t length,
                          uint8_t *response, size_t *responseLength);

/*
 * Carry one authentication message, composed by the caller, to the pad and
 * return its raw answer (no frame, no CRC, no sequence number). Checks
 * wpc_ready as sendPropRequest() does, writes authtype and uses the
 * authentication stream.
 *
 * @param type           request type, 25 to 27 (the whole value is compared).
 * @param data           the message; may be null only when @p length is 0.
 * @param length         message length, at most WLC_BUFFER_SIZE.
 * @param response       out, may be null: the answer bytes.
 * @param responseLength in/out, not null: capacity of @p response on entry;
 *                       the answer length when it was copied.
 * @param timeoutMs      wait for the answer in ms (negative: no limit).
 * @return WLC_OK; WLC_ERR_INVALID (bad type, length or pointer, answer larger
 *         than the capacity); WLC_ERR_IO (not ready, an attribute failed);
 *         WLC_ERR_NOT_FOUND (driver has no authtype); WLC_ERR_TIMEOUT,
 *         WLC_ERR_BUSY, WLC_ERR_NOT_SUPPORTED (transfer).
 */
WlcStatus sendWpcAuthRequest(int32_t type, const uint8_t *data, size_t length,
                             uint8_t *response, size_t *responseLength,
                             int32_t timeoutMs);

/*
 * Ask the driver to start authentication (write '1' to authstart) and report
 * what it reads back.
 *
 * @return WLC_OK when it reads '1' or 'Y', and also when authstart cannot be
 *         opened (logged as a warning); WLC_ERR_BUSY for 'B'; WLC_ERR_IO for
 *         anything else, an empty attribute included.
 */
WlcStatus setAuthStart(void);

/* ------------------------------------------------------------------------
 * Status and controls (one attribute each, opened and closed in the call)
 * ---------------------------------------------------------------------- */

/*
 * Read the charger's serial number (hex text in serial_number).
 *
 * @param type  out, not null: bits 24..31 of the serial; 7 when it is 0.
 * @param value out, not null: low 32 bits of the serial.
 * @return WLC_OK when a serial was read (outputs written only then);
 *         WLC_ERR_IO when the attribute is missing, empty or "(null)";
 *         WLC_ERR_INVALID for a null pointer.
 */
WlcStatus isDevicePresent(uint8_t *type, uint32_t *value);

/*
 * Read the charger's manufacturer code (hex text in ptmc_id).
 *
 * @param ptmc out, not null: the code, written only on WLC_OK.
 * @return WLC_OK; WLC_ERR_IO when the attribute cannot be read or is empty;
 *         WLC_ERR_INVALID for a null pointer.
 */
WlcStatus getPTMC(uint32_t *ptmc);

/*
 * Write a Qi ID to qiid as decimal text.
 *
 * @return WLC_OK; WLC_ERR_IO when qiid cannot be opened or the driver
 *         refuses the value.
 */
WlcStatus setQiId(uint16_t id);

/*
 * Read how the phone lies on the pad. Every output is first set to "not
 * read" (state ALIGNMENT_STATE_NONE, the others -1); a call then fills in
 * only what the driver's text carries: a state, a percentage or an X-Y pair.
 * Numbers are read at 64 bits and cut (offsets to 32 bits, the percentage to
 * 8), the same on every ABI.
 *
 * @param state      out, not null: one of the ALIGNMENT_STATE_* values.
 * @param percentage out, not null: alignment percentage, or -1.
 * @param xOffset    out, not null: X offset, or -1.
 * @param yOffset    out, not null: Y offset, or -1.
 * @return WLC_OK when a reading was recognised; WLC_ERR_NOT_FOUND when the
 *         driver reports "-1"; WLC_ERR_INVALID when the attribute cannot be
 *         opened or its text is not recognised (or a pointer is null);
 *         WLC_ERR_IO when nothing can be read.
 */
WlcStatus getWLCAlignment(uint8_t *state, int8_t *percentage, int32_t *xOffset,
                          int32_t *yOffset);

/*
 * Hand a feature value to the driver (one "id:value" hex pair to features).
 * Needs a present charger (see isDevicePresent()).
 *
 * @return WLC_OK; WLC_ERR_NOT_FOUND when the driver has no features;
 *         WLC_ERR_IO when no charger is present or the driver refuses the
 *         value; WLC_ERR_INVALID when features cannot be opened.
 */
WlcStatus setFeature(uint64_t feature, uint64_t value);

/*
 * Look a feature up in what features reports (lines "id:value" in hex). A
 * line whose numbers do not fit 64 bits holds no pair and is skipped.
 *
 * @param value out, not null: the feature's value, or 0 when no line holds
 *              the feature (absent and 0 look the same); written only on
 *              WLC_OK.
 * @return WLC_OK; WLC_ERR_NOT_FOUND when the driver has no features;
 *         WLC_ERR_INVALID when it cannot be opened (or @p value is null);
 *         WLC_ERR_IO when reading it fails.
 */
WlcStatus getFeature(uint64_t feature, uint64_t *value);

/*
 * Read one of the charger's five capability values (decimal text). A
 * number beyond 32 bits gives its low 32 bits, the same on every ABI.
 *
 * @param index one of the WLC_INFO_* values; a larger index gives
 *              WLC_ERR_NOT_SUPPORTED before @p value is looked at.
 * @param value out, not null: the value, written only on WLC_OK.
 * @return WLC_OK; WLC_ERR_NOT_SUPPORTED when the index is above 4 or the
 *         attribute cannot be opened or read; WLC_ERR_INVALID when its text
 *         holds no number (or @p value is null).
 */
WlcStatus getWlcInfo(WlcInfoId index, int32_t *value);

/*
 * Read the fan-level hint (decimal text in fan_level), read as the
 * capability values are: a number beyond 32 bits gives its low 32 bits.
 *
 * @param level out, not null: the level, written only on WLC_OK.
 * @return WLC_OK; WLC_ERR_NOT_FOUND when fan_level does not exist;
 *         WLC_ERR_INVALID when it cannot be opened or holds no number (or
 *         @p level is null); WLC_ERR_IO when nothing can be read.
 */
WlcStatus getFanLevelHint(int32_t *level);

/*
 * Write firmware-update parameters to fwupdate_data as one line of decimal
 * numbers: the six byte values and word values 1 and 2 (short form), or all
 * twelve when @p flags has WLC_FWUPDATE_LONG set. Other flag bits are
 * ignored.
 *
 * @param data  in, not null: the parameters; not read when the attribute
 *              cannot be opened.
 * @return WLC_OK; WLC_ERR_IO when fwupdate_data cannot be opened or the
 *         driver refuses the text; WLC_ERR_INVALID for a null @p data.
 */
WlcStatus uploadFwUpdateData(const FwUpdateData *data, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* WLCPROTO_H */
