// SPDX-License-Identifier: GPL-2.0-only
/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/*
 * wlc_ref: the controls in /sys/kernel/debug/wlc_ref/, one file each: the
 * pad's timing and answer, its faults, the rule-breaking quirks, the values
 * of the read-only attributes, what the write-only ones last accepted, a
 * spurious wake and the driver's counters. A write that cannot be parsed
 * fails with -EINVAL and changes nothing.
 */
#include <linux/ctype.h>
#include <linux/debugfs.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/power_supply.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "wlc_ref.h"

// Builds the debugfs tree that steers the simulated pad and shows what the driver did. Each file
// carries a descriptor or an array index as its private data, so one handler serves many files.
// Reads go through wlc_ref_read, which fills a page under wlc_ref_lock; writes fetch their text
// with wlc_ref_get_text, parse it fully and only then change anything under the lock. Settings
// live in the global wlc_ref_ctl and outlast an unbind, whereas values, kept writes and counters
// belong to the bound device and need wlc_ref_bound to be set.
static const char *const wlc_ref_value_names[WLC_REF_V_COUNT] = {
	[WLC_REF_V_SERIAL_NUMBER] = "serial_number",
	[WLC_REF_V_PTMC_ID] = "ptmc_id",
	[WLC_REF_V_ALIGNMENT] = "alignment",
	[WLC_REF_V_WPC_READY] = "wpc_ready",
	[WLC_REF_V_FAN_LEVEL] = "fan_level",
	[WLC_REF_V_QISPEC] = "qispec",
	[WLC_REF_V_COMPATIBILITY] = "compatibility",
	[WLC_REF_V_MAXPOWER] = "maxpower",
	[WLC_REF_V_NEGOPOWER] = "negopower",
	[WLC_REF_V_TXLIMITREASON] = "txlimitreason",
};

/* written/txdata shows the transmit buffer, after the kept stores. */
#define WLC_REF_W_TXDATA	WLC_REF_W_COUNT

// One slot more than the enum has: the last index stands for the transmit buffer and must not be
// used on wlc->written.
static const char *const wlc_ref_written_names[WLC_REF_W_COUNT + 1] = {
	[WLC_REF_W_TXLEN] = "txlen",
	[WLC_REF_W_STREAM] = "stream",
	[WLC_REF_W_AUTHTYPE] = "authtype",
	[WLC_REF_W_QIID] = "qiid",
	[WLC_REF_W_FWUPDATE_DATA] = "fwupdate_data",
	[WLC_REF_W_CCRESET] = "ccreset",
	[WLC_REF_W_TXDATA] = "txdata",
};

// wlc_ref_debugfs_init makes a file for each index, so a new quirk needs its name here.
static const char *const wlc_ref_quirk_names[WLC_REF_Q_COUNT] = {
	[WLC_REF_Q_MISSING_RXLEN] = "missing-rxlen",
	[WLC_REF_Q_FLAG_TEXT] = "flag-text",
	[WLC_REF_Q_POLL_ALWAYS] = "poll-always",
	[WLC_REF_Q_NO_NOTIFY] = "no-notify",
	[WLC_REF_Q_SERIAL_NO_LINE_END] = "serial-no-line-end",
	[WLC_REF_Q_RXLEN_HEX] = "rxlen-hex",
	[WLC_REF_Q_RXLEN_OVERSTATED] = "rxlen-overstated",
	[WLC_REF_Q_STALE_RXDONE] = "stale-rxdone",
	[WLC_REF_Q_CCRESET_NEEDS_NEWLINE] = "ccreset-needs-newline",
	[WLC_REF_Q_TXLEN_NEEDS_NEWLINE] = "txlen-needs-newline",
	[WLC_REF_Q_NO_EBUSY] = "no-ebusy",
	[WLC_REF_Q_SLOW_ANSWER] = "slow-answer",
	[WLC_REF_Q_SPURIOUS_WAKES] = "spurious-wakes",
	[WLC_REF_Q_SLOW_RESET] = "slow-reset",
	[WLC_REF_Q_RESET_KEEPS_RXDONE] = "reset-keeps-rxdone",
	[WLC_REF_Q_RESET_KEEPS_SEND] = "reset-keeps-send",
};

static struct dentry *wlc_ref_dir;

/* Copies a short control text from user space, without its line end. */
static int wlc_ref_get_text(const char __user *ubuf, size_t count, char *text,
			    size_t size)
{
	// Leaves room for the terminator: a text[4] takes at most 3 bytes, the line end included.
	if (count >= size)
		return -EINVAL;
	if (copy_from_user(text, ubuf, count))
		return -EFAULT;
	if (count && text[count - 1] == '\n')
		count--;
	text[count] = '\0';
	// A NUL inside the text makes strlen stop early, so the lengths differ and the write is
	// refused. A line end in the middle is not caught here.
	if (strlen(text) != count)
		return -EINVAL;
	// The length without the line end. Callers test it for an error only and return the original
	// count, so that user space sees the whole write as consumed.
	return count;
}

/*
 * Reads through @show, which fills a page under wlc_ref_lock and returns
 * its length or an error.
 */
static ssize_t wlc_ref_read(char __user *ubuf, size_t count, loff_t *ppos,
			    ssize_t (*show)(void *data, char *buf), void *data)
{
	// The text is made anew for each read call, even at a later offset; the offset only selects
	// the part that is copied.
	ssize_t len;
	char *buf;

	buf = kzalloc(PAGE_SIZE, GFP_KERNEL);
	if (!buf)
		return -ENOMEM;
	mutex_lock(&wlc_ref_lock);
	len = show(data, buf);
	mutex_unlock(&wlc_ref_lock);
	// Runs after the unlock, as copying to user space may fault and wait. At the end of the text
	// it returns 0, which ends a reader such as cat; an error from show passes through unchanged.
	if (len >= 0)
		len = simple_read_from_buffer(ubuf, count, ppos, buf, len);
	kfree(buf);
	return len;
}

/* Numbers and booleans. */
struct wlc_ref_knob {
	const char *name;
	// Points into wlc_ref_ctl; read and written under wlc_ref_lock.
	int *val;
	// Both limits are inclusive.
	int min;
	int max;
	// Shown as Y or N and parsed by wlc_ref_parse_bool; otherwise a decimal number.
	bool boolean;
};

// Entries that leave out the last field are plain numbers. error_frame goes down to -1, its off
// value in wlc_ref_clear_faults. refuse_txlen ends at MAX_ERRNO because txlen_store returns it
// negated as an error code.
static const struct wlc_ref_knob wlc_ref_knobs[] = {
	{ "txdone_ms", &wlc_ref_ctl.txdone_ms, 0, WLC_REF_DELAY_MAX_MS },
	{ "rxdone_ms", &wlc_ref_ctl.rxdone_ms, 0, WLC_REF_DELAY_MAX_MS },
	{ "txdone_never", &wlc_ref_ctl.faults.txdone_never, 0, 1, true },
	{ "rxdone_never", &wlc_ref_ctl.faults.rxdone_never, 0, 1, true },
	{ "error_frame", &wlc_ref_ctl.faults.error_frame, -1, 255 },
	{ "bad_crc", &wlc_ref_ctl.faults.bad_crc, 0, 1, true },
	{ "wrong_seq", &wlc_ref_ctl.faults.wrong_seq, 0, 1, true },
	{ "wrong_type", &wlc_ref_ctl.faults.wrong_type, 0, 1, true },
	{ "bad_length", &wlc_ref_ctl.faults.bad_length, 0, 1, true },
	{ "trailing_bytes", &wlc_ref_ctl.faults.trailing_bytes, 0,
	  WLC_REF_FAULT_BYTES_MAX },
	{ "rxlen_excess", &wlc_ref_ctl.faults.rxlen_excess, 0,
	  WLC_REF_FAULT_BYTES_MAX },
	{ "rxlen_nodigits", &wlc_ref_ctl.faults.rxlen_nodigits, 0, 1, true },
	{ "wpc_not_ready", &wlc_ref_ctl.faults.wpc_not_ready, 0, 1, true },
	{ "authstart_busy", &wlc_ref_ctl.faults.authstart_busy, 0, 1, true },
	{ "refuse_txlen", &wlc_ref_ctl.faults.refuse_txlen, 0, MAX_ERRNO },
};

// Filled by wlc_ref_debugfs_init. Static because the open files keep pointers to the entries.
static struct wlc_ref_knob wlc_ref_quirk_knobs[WLC_REF_Q_COUNT];

static ssize_t wlc_ref_knob_show(void *data, char *buf)
{
	const struct wlc_ref_knob *knob = data;

	if (knob->boolean)
		return sysfs_emit(buf, "%c\n", *knob->val ? 'Y' : 'N');
	return sysfs_emit(buf, "%d\n", *knob->val);
}

static ssize_t wlc_ref_knob_read(struct file *file, char __user *ubuf,
				 size_t count, loff_t *ppos)
{
	return wlc_ref_read(ubuf, count, ppos, wlc_ref_knob_show,
			    file->private_data);
}

// Exact matches only, so "yes" or "01" fails; *out is then left unset.
static int wlc_ref_parse_bool(const char *text, int *out)
{
	if (!strcmp(text, "1") || !strcmp(text, "Y") || !strcmp(text, "y"))
		*out = 1;
	else if (!strcmp(text, "0") || !strcmp(text, "N") || !strcmp(text, "n"))
		*out = 0;
	else
		return -EINVAL;
	return 0;
}

static ssize_t wlc_ref_knob_write(struct file *file, const char __user *ubuf,
				  size_t count, loff_t *ppos)
{
	const struct wlc_ref_knob *knob = file->private_data;
	char text[16];
	int ret, value;

	ret = wlc_ref_get_text(ubuf, count, text, sizeof(text));
	if (ret < 0)
		return ret;
	// For numbers, the index skips one '-' and requires a digit next. This refuses empty text and
	// the leading '+' that kstrtoint would take.
	if (knob->boolean)
		ret = wlc_ref_parse_bool(text, &value);
	else if (!isdigit(text[text[0] == '-']))
		ret = -EINVAL;
	else
		ret = kstrtoint(text, 10, &value) ? -EINVAL : 0;
	// ret has to be tested first: after a failed parse, value is not set.
	if (ret || value < knob->min || value > knob->max)
		return -EINVAL;

	mutex_lock(&wlc_ref_lock);
	*knob->val = value;
	mutex_unlock(&wlc_ref_lock);

	// The address tells a quirk from the other knobs: only quirks point into the quirk array, and
	// only they need the device's files and wake timer brought up to date.
	if (knob->val >= wlc_ref_ctl.quirk &&
	    knob->val < wlc_ref_ctl.quirk + WLC_REF_Q_COUNT) {
		// Called without wlc_ref_lock, which it takes itself.
		ret = wlc_ref_quirks_changed();
		if (ret)
			return ret;
	}
	return count;
}

// simple_open copies the inode's private pointer, given at creation, to file->private_data; that
// is how the handlers find their knob.
static const struct file_operations wlc_ref_knob_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.read = wlc_ref_knob_read,
	.write = wlc_ref_knob_write,
	.llseek = default_llseek,
};

/* reply and auth_reply: hex bytes, or "echo". */
struct wlc_ref_reply {
	// -1 means echo; 0 or more is the number of valid bytes in data, so 0 is an empty reply and
	// not echo.
	int *len;
	u8 *data;
	// Capacity of data in bytes.
	size_t max;
};

static const struct wlc_ref_reply wlc_ref_reply = {
	&wlc_ref_ctl.reply_len, wlc_ref_ctl.reply, WLC_REF_REPLY_MAX,
};

static const struct wlc_ref_reply wlc_ref_auth_reply = {
	&wlc_ref_ctl.auth_reply_len, wlc_ref_ctl.auth_reply,
	WLC_REF_AUTH_REPLY_MAX,
};

static ssize_t wlc_ref_reply_show(void *data, char *buf)
{
	const struct wlc_ref_reply *reply = data;
	ssize_t len;

	if (*reply->len < 0)
		return sysfs_emit(buf, "echo\n");
	// bin2hex returns the end of its output, two characters per byte: 3 bytes give 6, and 7 with
	// the line end. No terminator is needed, since the length is returned.
	len = bin2hex(buf, reply->data, *reply->len) - buf;
	buf[len++] = '\n';
	return len;
}

static ssize_t wlc_ref_reply_read(struct file *file, char __user *ubuf,
				  size_t count, loff_t *ppos)
{
	return wlc_ref_read(ubuf, count, ppos, wlc_ref_reply_show,
			    file->private_data);
}

/* Hex byte pairs, blanks allowed between pairs; returns the byte count. */
static int wlc_ref_parse_hex(const char *text, u8 *out, size_t max)
{
	size_t n = 0;
	int hi, lo;

	// "1a 2B" gives the bytes 0x1a and 0x2b and returns 2; empty text returns 0. "1 a" fails,
	// because a blank may not split a pair.
	while (*text) {
		if (*text == ' ' || *text == '\t') {
			text++;
			continue;
		}
		hi = hex_to_bin(text[0]);
		// The second character is read only if the first was a hex digit, so the scan never passes
		// the terminator. With an odd digit at the end it reads the terminator itself, which is no
		// digit and fails.
		lo = hi < 0 ? -1 : hex_to_bin(text[1]);
		if (lo < 0 || n == max)
			return -EINVAL;
		out[n++] = hi << 4 | lo;
		text += 2;
	}
	return n;
}

static ssize_t wlc_ref_reply_write(struct file *file, const char __user *ubuf,
				   size_t count, loff_t *ppos)
{
	const struct wlc_ref_reply *reply = file->private_data;
	// Two digits and a blank for each byte, plus a line end and the terminator. Both reply files
	// use this size; their own limit is applied by wlc_ref_parse_hex through reply->max.
	size_t size = 3 * WLC_REF_AUTH_REPLY_MAX + 2;
	char *text;
	u8 *bytes;
	int ret, len;

	text = kmalloc(size, GFP_KERNEL);
	// Parsing goes to a scratch buffer, so a bad byte late in the text leaves the current reply
	// whole.
	bytes = kmalloc(reply->max, GFP_KERNEL);
	// Both allocations are checked together; kfree accepts NULL, so one cleanup at the end serves
	// the failure paths too.
	ret = text && bytes ? wlc_ref_get_text(ubuf, count, text, size) :
			      -ENOMEM;
	if (ret >= 0) {
		// -1 is the valid result for echo, while a parse error is -EINVAL, or -22. Hence the test
		// below for less than -1 instead of less than 0.
		len = strcmp(text, "echo") ?
		      wlc_ref_parse_hex(text, bytes, reply->max) : -1;
		if (len < -1)
			ret = len;
	}
	if (ret >= 0) {
		// Length and bytes change under one lock, so an answer being built never pairs the new
		// length with old data.
		mutex_lock(&wlc_ref_lock);
		*reply->len = len;
		if (len > 0)
			memcpy(reply->data, bytes, len);
		mutex_unlock(&wlc_ref_lock);
	}
	kfree(bytes);
	kfree(text);
	return ret < 0 ? ret : count;
}

static const struct file_operations wlc_ref_reply_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.read = wlc_ref_reply_read,
	.write = wlc_ref_reply_write,
	.llseek = default_llseek,
};

/* clear: "1" turns every fault off and the replies back to echo. */
static ssize_t wlc_ref_clear_write(struct file *file, const char __user *ubuf,
				   size_t count, loff_t *ppos)
{
	char text[4];
	int ret;

	ret = wlc_ref_get_text(ubuf, count, text, sizeof(text));
	if (ret < 0)
		return ret;
	if (strcmp(text, "1"))
		return -EINVAL;
	mutex_lock(&wlc_ref_lock);
	// Resets the faults and both reply lengths; the delays and the quirks keep their settings.
	wlc_ref_clear_faults(&wlc_ref_ctl);
	mutex_unlock(&wlc_ref_lock);
	return count;
}

static const struct file_operations wlc_ref_clear_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = wlc_ref_clear_write,
	.llseek = default_llseek,
};

/* value/<attribute>: the text of a read-only attribute. */
static ssize_t wlc_ref_value_show(void *data, char *buf)
{
	unsigned long index = (unsigned long)data;

	// wlc_ref_read holds the lock here, and wlc_ref_stop clears wlc_ref_bound under it before the
	// device's memory is released, so the pointer stays valid for the whole function.
	if (!wlc_ref_bound)
		return -ENODEV;
	return sysfs_emit(buf, "%s\n", wlc_ref_bound->value[index]);
}

static ssize_t wlc_ref_value_read(struct file *file, char __user *ubuf,
				  size_t count, loff_t *ppos)
{
	return wlc_ref_read(ubuf, count, ppos, wlc_ref_value_show,
			    file->private_data);
}

static ssize_t wlc_ref_value_write(struct file *file, const char __user *ubuf,
				   size_t count, loff_t *ppos)
{
	unsigned long index = (unsigned long)file->private_data;
	char text[WLC_REF_TEXT_SIZE];
	struct wlc_ref *wlc;
	struct kobject *kobj;
	int ret;

	ret = wlc_ref_get_text(ubuf, count, text, sizeof(text));
	if (ret < 0)
		return ret;
	/* One line: the attribute adds its line end. */
	if (strchr(text, '\n'))
		return -EINVAL;
	mutex_lock(&wlc_ref_lock);
	wlc = wlc_ref_bound;
	if (!wlc) {
		ret = -ENODEV;
	} else if (strcmp(wlc->value[index], text)) {
		// Reached only if the text differs: writing the same value again wakes nobody.
		strscpy(wlc->value[index], text, sizeof(wlc->value[index]));
		// serial_number is a file of the power supply and the others belong to the platform
		// device, so the notification has to name the right kobject.
		kobj = index == WLC_REF_V_SERIAL_NUMBER ?
		       &wlc->psy->dev.kobj : &wlc->dev->kobj;
		// Called directly, so the no-notify quirk, which wlc_ref_set_flag applies to the done
		// flags, does not hold it back.
		sysfs_notify(kobj, NULL, wlc_ref_value_names[index]);
	}
	mutex_unlock(&wlc_ref_lock);
	return ret < 0 ? ret : count;
}

static const struct file_operations wlc_ref_value_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.read = wlc_ref_value_read,
	.write = wlc_ref_value_write,
	.llseek = default_llseek,
};

/* written/<attribute>: the bytes of the last store it accepted. */
static ssize_t wlc_ref_written_show(void *data, char *buf)
{
	unsigned long index = (unsigned long)data;
	const struct wlc_ref_bytes *kept;
	struct wlc_ref *wlc = wlc_ref_bound;

	if (!wlc)
		return -ENODEV;
	// The transmit buffer is no kept store: it shows the last txdata, which the array below does
	// not hold.
	if (index == WLC_REF_W_TXDATA) {
		memcpy(buf, wlc->tx, wlc->tx_len);
		return wlc->tx_len;
	}
	kept = &wlc->written[index];
	// Raw bytes without an added line end. After a bind the length is 0 until a store is accepted,
	// so the file reads empty.
	memcpy(buf, kept->data, kept->len);
	return kept->len;
}

static ssize_t wlc_ref_written_read(struct file *file, char __user *ubuf,
				    size_t count, loff_t *ppos)
{
	return wlc_ref_read(ubuf, count, ppos, wlc_ref_written_show,
			    file->private_data);
}

static const struct file_operations wlc_ref_written_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.read = wlc_ref_written_read,
	.llseek = default_llseek,
};

/* notify: a wake of the named attribute without a change. */
static ssize_t wlc_ref_notify_write(struct file *file, const char __user *ubuf,
				    size_t count, loff_t *ppos)
{
	char name[WLC_REF_TEXT_SIZE];
	struct kernfs_node *kn = NULL;
	struct wlc_ref *wlc;
	int ret;

	ret = wlc_ref_get_text(ubuf, count, name, sizeof(name));
	if (ret < 0)
		return ret;
	mutex_lock(&wlc_ref_lock);
	wlc = wlc_ref_bound;
	if (!wlc) {
		ret = -ENODEV;
	} else {
		// Looks on the platform device first, then on the supply, where serial_number lives. A
		// name found on neither gives -EINVAL.
		kn = sysfs_get_dirent(wlc->dev->kobj.sd, name);
		if (!kn)
			kn = sysfs_get_dirent(wlc->psy->dev.kobj.sd, name);
		ret = kn ? 0 : -EINVAL;
	}
	mutex_unlock(&wlc_ref_lock);
	if (kn) {
		// The lookup took a reference, so the node stays valid after the unlock even if the device
		// is unbound meanwhile; sysfs_put gives it back.
		sysfs_notify_dirent(kn);
		sysfs_put(kn);
	}
	return ret < 0 ? ret : count;
}

static const struct file_operations wlc_ref_notify_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = wlc_ref_notify_write,
	.llseek = default_llseek,
};

/* state: bound, sending and the counters since the last bind. */
static ssize_t wlc_ref_state_show(void *data, char *buf)
{
	const struct wlc_ref *wlc = wlc_ref_bound;
	// Zero counters for when no device is bound: the file then has the same lines, with "bound 0",
	// instead of failing.
	struct wlc_ref_counters none = {};
	const struct wlc_ref_counters *c = wlc ? &wlc->counters : &none;

	// "sending" covers only the time until txdone; while the answer is awaited the phase is
	// another one and this shows 0.
	return sysfs_emit(buf,
			  "bound %d\nsending %d\ntransmissions %llu\nanswers %llu\nauth_messages %llu\nccresets %llu\n",
			  !!wlc, wlc && wlc->phase == WLC_REF_SENDING,
			  c->transmissions, c->answers, c->auth_messages,
			  c->ccresets);
}

static ssize_t wlc_ref_state_read(struct file *file, char __user *ubuf,
				  size_t count, loff_t *ppos)
{
	return wlc_ref_read(ubuf, count, ppos, wlc_ref_state_show, NULL);
}

static const struct file_operations wlc_ref_state_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.read = wlc_ref_state_read,
	.llseek = default_llseek,
};

// Runs before the driver is registered, so the handlers must cope with no bound device, and after
// wlc_ref_ctl_defaults, so the first reads show the defaults. Results are not checked: debugfs
// calls accept an error pointer as parent, and without debugfs only the controls are absent.
void wlc_ref_debugfs_init(void)
{
	struct dentry *sub;
	unsigned long i;

	wlc_ref_dir = debugfs_create_dir(WLC_REF_NAME, NULL);
	for (i = 0; i < ARRAY_SIZE(wlc_ref_knobs); i++)
		debugfs_create_file(wlc_ref_knobs[i].name, 0600, wlc_ref_dir,
				    (void *)&wlc_ref_knobs[i],
				    &wlc_ref_knob_fops);
	debugfs_create_file("reply", 0600, wlc_ref_dir,
			    (void *)&wlc_ref_reply, &wlc_ref_reply_fops);
	debugfs_create_file("auth_reply", 0600, wlc_ref_dir,
			    (void *)&wlc_ref_auth_reply, &wlc_ref_reply_fops);
	debugfs_create_file("clear", 0200, wlc_ref_dir, NULL,
			    &wlc_ref_clear_fops);
	debugfs_create_file("notify", 0200, wlc_ref_dir, NULL,
			    &wlc_ref_notify_fops);
	debugfs_create_file("state", 0400, wlc_ref_dir, NULL,
			    &wlc_ref_state_fops);

	sub = debugfs_create_dir("quirks", wlc_ref_dir);
	for (i = 0; i < WLC_REF_Q_COUNT; i++) {
		// min is not named and so becomes 0, which limits the value to 0 or 1.
		wlc_ref_quirk_knobs[i] = (struct wlc_ref_knob) {
			.name = wlc_ref_quirk_names[i],
			.val = &wlc_ref_ctl.quirk[i],
			.max = 1,
			.boolean = true,
		};
		debugfs_create_file(wlc_ref_quirk_names[i], 0600, sub,
				    &wlc_ref_quirk_knobs[i],
				    &wlc_ref_knob_fops);
	}

	sub = debugfs_create_dir("value", wlc_ref_dir);
	// The index itself travels as the private pointer and is cast back in the handlers; nothing
	// may dereference it.
	for (i = 0; i < WLC_REF_V_COUNT; i++)
		debugfs_create_file(wlc_ref_value_names[i], 0600, sub,
				    (void *)i, &wlc_ref_value_fops);

	sub = debugfs_create_dir("written", wlc_ref_dir);
	// "<=" on purpose: the last index is the additional txdata entry.
	for (i = 0; i <= WLC_REF_W_TXDATA; i++)
		debugfs_create_file(wlc_ref_written_names[i], 0400, sub,
				    (void *)i, &wlc_ref_written_fops);
}

void wlc_ref_debugfs_exit(void)
{
	// Takes the subdirectories along. wlc_ref_exit calls this before it unregisters the device,
	// and a failed wlc_ref_init uses it to undo the tree.
	debugfs_remove_recursive(wlc_ref_dir);
}
