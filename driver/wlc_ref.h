/* SPDX-License-Identifier: GPL-2.0-only */
/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/*
 * wlc_ref: reference wireless-charger driver with a simulated charging pad.
 *
 * One mutex, wlc_ref_lock, guards everything below: the module-wide
 * controls (wlc_ref_ctl, set through debugfs, kept across unbind and bind)
 * and the state of the bound device (struct wlc_ref, allocated at probe).
 */
#ifndef _WLC_REF_H
#define _WLC_REF_H

#include <linux/device.h>
#include <linux/mutex.h>
#include <linux/power_supply.h>
#include <linux/types.h>
#include <linux/workqueue.h>

#define WLC_REF_NAME		"wlc_ref"
/* sysfs takes at most a page per write and shows at most a page less one */
#define WLC_REF_TX_SIZE		PAGE_SIZE
#define WLC_REF_RX_SIZE		(PAGE_SIZE - 1)
#define WLC_REF_TEXT_SIZE	64
#define WLC_REF_WRITTEN_SIZE	256
#define WLC_REF_MAX_FEATURES	32
#define WLC_REF_REPLY_MAX	255
#define WLC_REF_AUTH_REPLY_MAX	1024
#define WLC_REF_FAULT_BYTES_MAX	1024
#define WLC_REF_DELAY_MAX_MS	600000
#define WLC_REF_SLOW_ANSWER_MS	3000
#define WLC_REF_SPURIOUS_WAKE_MS	100
#define WLC_REF_SLOW_RESET_MS	500
#define WLC_REF_ERROR_FRAME	0x1f

/* Rules of the driver contract that a quirk makes the driver break. */
enum wlc_ref_quirk {
	WLC_REF_Q_MISSING_RXLEN,
	WLC_REF_Q_FLAG_TEXT,
	WLC_REF_Q_POLL_ALWAYS,
	WLC_REF_Q_NO_NOTIFY,
	WLC_REF_Q_SERIAL_NO_LINE_END,
	WLC_REF_Q_RXLEN_HEX,
	WLC_REF_Q_RXLEN_OVERSTATED,
	WLC_REF_Q_STALE_RXDONE,
	WLC_REF_Q_CCRESET_NEEDS_NEWLINE,
	WLC_REF_Q_TXLEN_NEEDS_NEWLINE,
	WLC_REF_Q_NO_EBUSY,
	WLC_REF_Q_SLOW_ANSWER,
	WLC_REF_Q_SPURIOUS_WAKES,
	WLC_REF_Q_SLOW_RESET,
	WLC_REF_Q_RESET_KEEPS_RXDONE,
	WLC_REF_Q_RESET_KEEPS_SEND,
	WLC_REF_Q_COUNT
};

/* Read-only text attributes whose value the pad (or debugfs) sets. */
enum wlc_ref_value {
	WLC_REF_V_SERIAL_NUMBER,
	WLC_REF_V_PTMC_ID,
	WLC_REF_V_ALIGNMENT,
	WLC_REF_V_WPC_READY,
	WLC_REF_V_FAN_LEVEL,
	WLC_REF_V_QISPEC,
	WLC_REF_V_COMPATIBILITY,
	WLC_REF_V_MAXPOWER,
	WLC_REF_V_NEGOPOWER,
	WLC_REF_V_TXLIMITREASON,
	WLC_REF_V_COUNT
};

/* Write-only attributes whose last accepted store debugfs shows. */
enum wlc_ref_written {
	WLC_REF_W_TXLEN,
	WLC_REF_W_STREAM,
	WLC_REF_W_AUTHTYPE,
	WLC_REF_W_QIID,
	WLC_REF_W_FWUPDATE_DATA,
	WLC_REF_W_CCRESET,
	WLC_REF_W_COUNT
};

struct wlc_ref_faults {
	int txdone_never;
	int rxdone_never;
	int error_frame;	/* code of the error frame, -1 when off */
	int bad_crc;
	int wrong_seq;
	int wrong_type;
	int bad_length;
	int trailing_bytes;
	int rxlen_excess;
	int rxlen_nodigits;
	int wpc_not_ready;
	int authstart_busy;
	int refuse_txlen;	/* errno of a refused txlen, 0 when off */
};

struct wlc_ref_ctl {
	int txdone_ms;
	int rxdone_ms;
	struct wlc_ref_faults faults;
	int quirk[WLC_REF_Q_COUNT];
	int reply_len;		/* -1: echo the request's payload */
	u8 reply[WLC_REF_REPLY_MAX];
	int auth_reply_len;	/* -1: echo the message */
	u8 auth_reply[WLC_REF_AUTH_REPLY_MAX];
};

enum wlc_ref_phase {
	WLC_REF_IDLE,
	WLC_REF_SENDING,	/* txlen accepted, txdone not yet up */
	WLC_REF_ANSWERING,	/* txdone up, the pad's answer not yet in */
};

struct wlc_ref_counters {
	u64 transmissions;
	u64 answers;
	u64 auth_messages;
	u64 ccresets;
};

struct wlc_ref_feature {
	u64 id;
	u64 value;
};

struct wlc_ref_bytes {
	size_t len;
	u8 data[WLC_REF_WRITTEN_SIZE];
};

struct wlc_ref {
	struct device *dev;
	struct power_supply *psy;
	struct delayed_work tx_work;
	struct delayed_work rx_work;
	struct delayed_work reset_work;	/* slow-reset: the flags cleared late */
	struct delayed_work wake_work;	/* spurious-wakes: the wake timer */
	bool gone;		/* unbinding: no more work, no more wakes */
	enum wlc_ref_phase phase;
	unsigned long due;	/* jiffies when the current phase ends */
	u64 sends;		/* sends started since the bind */
	bool reset_pending;	/* slow-reset: flags to clear at reset_due */
	u64 reset_sends;	/* ... unless a send started after the reset */
	unsigned long reset_due;

	bool txdone;
	bool rxdone;
	size_t tx_len;
	u8 tx[WLC_REF_TX_SIZE];
	size_t req_len;
	bool req_auth;
	u8 req[WLC_REF_TX_SIZE];
	int pending_stream;	/* since the last send: 1 auth, 0 other, -1 none */
	bool pending_authtype;

	size_t rx_len;
	u8 rx[WLC_REF_RX_SIZE];
	bool rxlen_nodigits;
	u64 rxlen;

	char value[WLC_REF_V_COUNT][WLC_REF_TEXT_SIZE];
	char authstart;
	unsigned int nr_features;
	struct wlc_ref_feature features[WLC_REF_MAX_FEATURES];
	struct wlc_ref_bytes written[WLC_REF_W_COUNT];
	struct wlc_ref_counters counters;
};

extern struct mutex wlc_ref_lock;
extern struct wlc_ref_ctl wlc_ref_ctl;
/* The bound device, NULL while unbound. */
extern struct wlc_ref *wlc_ref_bound;

extern const struct attribute_group *wlc_ref_dev_groups[];
extern const struct attribute_group *wlc_ref_psy_groups[];

/* wlc_ref_core.c */
void wlc_ref_ctl_defaults(struct wlc_ref_ctl *ctl);
void wlc_ref_clear_faults(struct wlc_ref_ctl *ctl);
void wlc_ref_reset_state(struct wlc_ref *wlc);
void wlc_ref_notify(struct wlc_ref *wlc, const char *attr);
int wlc_ref_start_send(struct wlc_ref *wlc, size_t len);
void wlc_ref_channel_reset(struct wlc_ref *wlc);
void wlc_ref_tx_work(struct work_struct *work);
void wlc_ref_rx_work(struct work_struct *work);
void wlc_ref_reset_work(struct work_struct *work);
void wlc_ref_wake_work(struct work_struct *work);
int wlc_ref_quirks_changed(void);

/* wlc_ref_pad.c */
u8 wlc_ref_crc8(const u8 *data, size_t len);
int wlc_ref_pad_answer(const u8 *req, size_t len, bool auth,
		       const struct wlc_ref_ctl *ctl, u8 *out, size_t cap);

/* wlc_ref_attrs.c */
int wlc_ref_parse_u64(const char *buf, size_t count, unsigned int base,
		      u64 max, u64 *out);
void wlc_ref_keep_written(struct wlc_ref *wlc, enum wlc_ref_written which,
			  const char *buf, size_t count);

/* wlc_ref_debugfs.c */
void wlc_ref_debugfs_init(void);
void wlc_ref_debugfs_exit(void);

#endif /* _WLC_REF_H */
