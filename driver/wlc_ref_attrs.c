// SPDX-License-Identifier: GPL-2.0-only
/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/*
 * wlc_ref: the sysfs attributes of the driver contract, on the platform
 * device (the power supply's "device" directory) and on the supply itself
 * (serial_number). Every store checks its input first and refuses what is
 * malformed with -EINVAL, changing nothing.
 */
#include <linux/ctype.h>
#include <linux/kernel.h>
#include <linux/power_supply.h>
#include <linux/string.h>
#include <linux/sysfs.h>

#include "wlc_ref.h"

// Carries a send from user space to the driver and the answer back: txdata fills the transmit
// buffer, stream and authtype mark the coming send, txlen starts it through wlc_ref_start_send,
// and once the work items have raised txdone and rxdone, rxlen and rxdata hand out the answer. The
// handlers share the bound struct wlc_ref and the global wlc_ref_ctl, both guarded by
// wlc_ref_lock, and run checks that need neither before taking it. Several stores also keep their
// accepted bytes for debugfs. Plain text values share one show routine and differ only by index.
static struct wlc_ref *to_wlc(struct device *dev)
{
	return dev_get_drvdata(dev);
}

/* Drops the one line end that "echo VALUE > attribute" adds. */
static size_t wlc_ref_chomp(const char *buf, size_t count)
{
	// Only one line end goes: "1\n\n" becomes "1\n", which the callers then refuse.
	if (count && buf[count - 1] == '\n')
		count--;
	return count;
}

/*
 * One unsigned number in @base, optionally followed by one line end: no
 * sign, blank or other line end around it, no NUL inside, at most @max.
 */
int wlc_ref_parse_u64(const char *buf, size_t count, unsigned int base,
		      u64 max, u64 *out)
{
	// kstrtou64 needs a terminated string, so the bytes are copied here first. 23 characters hold
	// U64_MAX in decimal (20 digits) with room for a few leading zeros; longer text is refused.
	char text[24];
	u64 value;
	size_t len = wlc_ref_chomp(buf, count);

	if (!len || len >= sizeof(text))
		return -EINVAL;
	// kstrtou64 would skip a leading '+', so the first character must be a digit already. In base
	// 16 a "0x" prefix still passes, as it starts with '0'.
	if (base == 16 ? !isxdigit(buf[0]) : !isdigit(buf[0]))
		return -EINVAL;
	// Without this, "5\0x" would parse as 5, and "5\n\n" would pass too, since kstrtou64 itself
	// tolerates one line end after the number.
	if (memchr(buf, '\0', len) || memchr(buf, '\n', len))
		return -EINVAL;
	memcpy(text, buf, len);
	text[len] = '\0';
	// Overflow is reported as -EINVAL like other bad input, and *out stays untouched on failure.
	if (kstrtou64(text, base, &value) || value > max)
		return -EINVAL;
	*out = value;
	return 0;
}

// Keeps the raw bytes, line end included, for written/ in debugfs; what exceeds the buffer is cut
// off silently. The caller holds wlc_ref_lock, so a reader never sees a length that belongs to
// other data.
void wlc_ref_keep_written(struct wlc_ref *wlc, enum wlc_ref_written which,
			  const char *buf, size_t count)
{
	struct wlc_ref_bytes *kept = &wlc->written[which];

	kept->len = min(count, sizeof(kept->data));
	memcpy(kept->data, buf, kept->len);
}

/* Done flags: '1' when done, notified on every change. */
static ssize_t wlc_ref_flag_show(struct device *dev, bool done, char *buf)
{
	if (wlc_ref_ctl.quirk[WLC_REF_Q_FLAG_TEXT])
		return sysfs_emit(buf, "%s\n", done ? "Y" : "N");
	return sysfs_emit(buf, "%d\n", done);
}

// Called after wlc_ref_lock is dropped, hence the READ_ONCE: debugfs may switch the quirk
// meanwhile.
static void wlc_ref_flag_read(struct device *dev, const char *attr)
{
	/*
	 * poll-always: a wake after every read leaves the flag reporting an
	 * event to the next poll, whether or not it changed. kernfs records
	 * the event count before calling show, so this one is still pending.
	 */
	if (READ_ONCE(wlc_ref_ctl.quirk[WLC_REF_Q_POLL_ALWAYS]))
		sysfs_notify(&dev->kobj, NULL, attr);
}

static ssize_t txdone_show(struct device *dev, struct device_attribute *attr,
			   char *buf)
{
	ssize_t ret;

	mutex_lock(&wlc_ref_lock);
	ret = wlc_ref_flag_show(dev, to_wlc(dev)->txdone, buf);
	mutex_unlock(&wlc_ref_lock);
	wlc_ref_flag_read(dev, attr->attr.name);
	return ret;
}
static DEVICE_ATTR_RO(txdone);

static ssize_t rxdone_show(struct device *dev, struct device_attribute *attr,
			   char *buf)
{
	ssize_t ret;

	mutex_lock(&wlc_ref_lock);
	ret = wlc_ref_flag_show(dev, to_wlc(dev)->rxdone, buf);
	mutex_unlock(&wlc_ref_lock);
	wlc_ref_flag_read(dev, attr->attr.name);
	return ret;
}
static DEVICE_ATTR_RO(rxdone);

static ssize_t txdata_store(struct device *dev, struct device_attribute *attr,
			    const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);

	// The bytes are binary, so a final line end counts as data. Each store fills the buffer from
	// its start, so a frame has to arrive in one write; a longer one is cut, and the returned
	// count tells how much was taken.
	count = min(count, sizeof(wlc->tx));
	mutex_lock(&wlc_ref_lock);
	memcpy(wlc->tx, buf, count);
	// Upper limit for the next txlen. wlc_ref_start_send copies the frame out of tx, so refilling
	// tx does not alter a send already under way.
	wlc->tx_len = count;
	mutex_unlock(&wlc_ref_lock);
	return count;
}
static DEVICE_ATTR_WO(txdata);

static ssize_t txlen_store(struct device *dev, struct device_attribute *attr,
			   const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);
	int ret;
	u64 len;

	mutex_lock(&wlc_ref_lock);
	// The fault holds a positive errno, 0 for none: 16 makes the store fail with -16. It is tested
	// first, so it also decides the error for malformed input.
	ret = -wlc_ref_ctl.faults.refuse_txlen;
	if (ret)
		goto out;
	ret = -EINVAL;
	if (wlc_ref_ctl.quirk[WLC_REF_Q_TXLEN_NEEDS_NEWLINE] &&
	    (!count || buf[count - 1] != '\n'))
		goto out;
	// The length is hex and must lie in 1..tx_len: with 16 bytes in tx, "10" is accepted and "11"
	// refused. The check needs the lock because tx_len must not change before wlc_ref_start_send
	// copies that many bytes.
	if (wlc_ref_parse_u64(buf, count, 16, wlc->tx_len, &len) || !len)
		goto out;
	// May still fail with -EBUSY while a send is going out; the kept bytes then remain those of
	// the last accepted store.
	ret = wlc_ref_start_send(wlc, len);
	if (!ret)
		wlc_ref_keep_written(wlc, WLC_REF_W_TXLEN, buf, count);
out:
	mutex_unlock(&wlc_ref_lock);
	return ret ? ret : count;
}
static DEVICE_ATTR_WO(txlen);

/* The answer's length in decimal. */
static ssize_t rxlen_show(struct device *dev, struct device_attribute *attr,
			  char *buf)
{
	struct wlc_ref *wlc = to_wlc(dev);
	const int *quirk = wlc_ref_ctl.quirk;
	ssize_t ret;
	u64 len;

	mutex_lock(&wlc_ref_lock);
	len = wlc->rxlen;
	// Only a real answer is overstated; 0 stays 0. An answer of 32 bytes reads as 36, or as "24"
	// with the hex quirk on top.
	if (len && quirk[WLC_REF_Q_RXLEN_OVERSTATED])
		len += 4;
	// The length without digits wins over both number formats. It was latched when the answer was
	// made, so changing the fault later affects the next answer, not this one.
	if (wlc->rxlen_nodigits)
		ret = sysfs_emit(buf, "n/a\n");
	else if (quirk[WLC_REF_Q_RXLEN_HEX])
		ret = sysfs_emit(buf, "%llx\n", len);
	else
		ret = sysfs_emit(buf, "%llu\n", len);
	mutex_unlock(&wlc_ref_lock);
	return ret;
}
static DEVICE_ATTR_RO(rxlen);

/* The answer's bytes, from the start at every read from offset 0. */
static ssize_t rxdata_show(struct device *dev, struct device_attribute *attr,
			   char *buf)
{
	struct wlc_ref *wlc = to_wlc(dev);
	ssize_t len;

	mutex_lock(&wlc_ref_lock);
	// wlc_ref_start_send leaves rx_len alone, so until a new answer arrives the previous one is
	// still read; rxdone is what tells them apart. Before the first answer the length is 0 and the
	// read gives end of file.
	len = wlc->rx_len;
	memcpy(buf, wlc->rx, len);
	mutex_unlock(&wlc_ref_lock);
	return len;
}
static DEVICE_ATTR_RO(rxdata);

static ssize_t ccreset_store(struct device *dev, struct device_attribute *attr,
			     const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);
	// Noted separately because the check below takes "1" and "1\n" alike, while the quirk refuses
	// the bare "1".
	bool newline = count && buf[count - 1] == '\n';

	if (wlc_ref_chomp(buf, count) != 1 || buf[0] != '1')
		return -EINVAL;
	mutex_lock(&wlc_ref_lock);
	if (wlc_ref_ctl.quirk[WLC_REF_Q_CCRESET_NEEDS_NEWLINE] && !newline) {
		mutex_unlock(&wlc_ref_lock);
		return -EINVAL;
	}
	wlc_ref_channel_reset(wlc);
	wlc_ref_keep_written(wlc, WLC_REF_W_CCRESET, buf, count);
	mutex_unlock(&wlc_ref_lock);
	return count;
}
static DEVICE_ATTR_WO(ccreset);

/* stream: the next send's stream type, hex; 1 is authentication. */
static ssize_t stream_store(struct device *dev, struct device_attribute *attr,
			    const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);
	u64 type;

	if (wlc_ref_parse_u64(buf, count, 16, U32_MAX, &type))
		return -EINVAL;
	mutex_lock(&wlc_ref_lock);
	// Three states: -1 for not written since the last send, 0 for another type, 1 for
	// authentication. wlc_ref_start_send uses the value once and sets it back to -1. Any written
	// type outranks authtype: stream "0" with authtype "1" gives a send that is not
	// authentication.
	wlc->pending_stream = type == 1;
	wlc_ref_keep_written(wlc, WLC_REF_W_STREAM, buf, count);
	mutex_unlock(&wlc_ref_lock);
	return count;
}
static DEVICE_ATTR_WO(stream);

/* authtype: hex; 1 marks the next send as an authentication message. */
static ssize_t authtype_store(struct device *dev, struct device_attribute *attr,
			      const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);
	u64 type;

	if (wlc_ref_parse_u64(buf, count, 16, U32_MAX, &type))
		return -EINVAL;
	mutex_lock(&wlc_ref_lock);
	// Consulted only if stream was not written since the last send; that send clears it either
	// way.
	wlc->pending_authtype = type == 1;
	wlc_ref_keep_written(wlc, WLC_REF_W_AUTHTYPE, buf, count);
	mutex_unlock(&wlc_ref_lock);
	return count;
}
static DEVICE_ATTR_WO(authtype);

static ssize_t authstart_show(struct device *dev, struct device_attribute *attr,
			      char *buf)
{
	ssize_t ret;

	mutex_lock(&wlc_ref_lock);
	// A single character: '0' from bind until the first accepted store.
	ret = sysfs_emit(buf, "%c\n", to_wlc(dev)->authstart);
	mutex_unlock(&wlc_ref_lock);
	return ret;
}

/* authstart: '1' starts authentication; reads back '1', or 'B' when busy. */
static ssize_t authstart_store(struct device *dev,
			       struct device_attribute *attr,
			       const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);

	if (wlc_ref_chomp(buf, count) != 1 || buf[0] != '1')
		return -EINVAL;
	mutex_lock(&wlc_ref_lock);
	// The store succeeds in the busy case as well; user space learns of it only by reading the
	// attribute back.
	wlc->authstart = wlc_ref_ctl.faults.authstart_busy ? 'B' : '1';
	mutex_unlock(&wlc_ref_lock);
	return count;
}
static DEVICE_ATTR_RW(authstart);

static ssize_t qiid_store(struct device *dev, struct device_attribute *attr,
			  const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);
	u64 id;

	// Decimal, 0 to 65535. The parsed number serves as the check alone; the written bytes are what
	// is kept, so "007" stays "007".
	if (wlc_ref_parse_u64(buf, count, 10, U16_MAX, &id))
		return -EINVAL;
	mutex_lock(&wlc_ref_lock);
	wlc_ref_keep_written(wlc, WLC_REF_W_QIID, buf, count);
	mutex_unlock(&wlc_ref_lock);
	return count;
}
static DEVICE_ATTR_WO(qiid);

/* features: lines "id:value", hex, one per id in the order ids came. */
static ssize_t features_show(struct device *dev, struct device_attribute *attr,
			     char *buf)
{
	struct wlc_ref *wlc = to_wlc(dev);
	unsigned int i;
	ssize_t len = 0;

	mutex_lock(&wlc_ref_lock);
	// Each line is appended at offset len, and sysfs_emit_at stops at the end of the page. Numbers
	// come back in lower case without leading zeros: "0A:01" reads as "a:1".
	for (i = 0; i < wlc->nr_features; i++)
		len += sysfs_emit_at(buf, len, "%llx:%llx\n",
				     wlc->features[i].id,
				     wlc->features[i].value);
	mutex_unlock(&wlc_ref_lock);
	return len;
}

static ssize_t features_store(struct device *dev,
			      struct device_attribute *attr,
			      const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);
	size_t len = wlc_ref_chomp(buf, count);
	const char *colon = memchr(buf, ':', len);
	unsigned int i;
	u64 id, value;
	int ret = count;

	// The test for a colon comes first because the lengths are computed from it. For "1f:2\n", len
	// is 4 and the colon is at 2, so the id gets 2 bytes and the value 1. A second colon lands in
	// the value and fails there.
	if (!colon ||
	    wlc_ref_parse_u64(buf, colon - buf, 16, U64_MAX, &id) ||
	    wlc_ref_parse_u64(colon + 1, buf + len - colon - 1, 16, U64_MAX,
			      &value))
		return -EINVAL;
	/* "5\n:1" passes both halves: a line end only at the very end. */
	if (memchr(buf, '\n', len))
		return -EINVAL;

	mutex_lock(&wlc_ref_lock);
	for (i = 0; i < wlc->nr_features; i++)
		if (wlc->features[i].id == id)
			break;
	// i is now the matching entry, or nr_features if there is none. It reaches the limit only for
	// a new id in a full table; a known id can still be updated then.
	if (i == WLC_REF_MAX_FEATURES) {
		ret = -ENOSPC;
	} else {
		if (i == wlc->nr_features)
			wlc->nr_features++;
		// A known id is overwritten in place, which keeps the order features_show prints.
		wlc->features[i].id = id;
		wlc->features[i].value = value;
	}
	mutex_unlock(&wlc_ref_lock);
	return ret;
}
static DEVICE_ATTR_RW(features);

/*
 * One decimal number of fwupdate_data, from -2147483648 to 4294967295: both
 * a signed and an unsigned 32-bit value are carried as text.
 */
static bool wlc_ref_fw_number(const char *word, size_t len)
{
	char text[24];
	s64 value;

	if (!len || len >= sizeof(text) || memchr(word, '\0', len))
		return false;
	memcpy(text, word, len);
	text[len] = '\0';
	// The comparison yields 0 or 1 and so skips one sign. A lone "-" then meets the terminator,
	// and "+-5" a second sign; neither is a digit.
	if (!isdigit(text[text[0] == '-' || text[0] == '+']))
		return false;
	if (kstrtos64(text, 10, &value))
		return false;
	return value >= S32_MIN && value <= U32_MAX;
}

/* fwupdate_data: 8 or 12 decimal numbers separated by blanks. */
static ssize_t fwupdate_data_store(struct device *dev,
				   struct device_attribute *attr,
				   const char *buf, size_t count)
{
	struct wlc_ref *wlc = to_wlc(dev);
	unsigned int words = 0;
	size_t i = 0, start;

	// Parses in place, bounded by count. Line ends count as blanks, so the one from echo needs no
	// stripping. Nothing is stored until the whole text has passed, so a bad last number leaves
	// the kept bytes as they were.
	while (i < count) {
		if (isspace(buf[i])) {
			i++;
			continue;
		}
		start = i;
		while (i < count && !isspace(buf[i]))
			i++;
		if (!wlc_ref_fw_number(buf + start, i - start))
			return -EINVAL;
		words++;
	}
	if (words != 8 && words != 12)
		return -EINVAL;

	mutex_lock(&wlc_ref_lock);
	wlc_ref_keep_written(wlc, WLC_REF_W_FWUPDATE_DATA, buf, count);
	mutex_unlock(&wlc_ref_lock);
	return count;
}
static DEVICE_ATTR_WO(fwupdate_data);

/* Read-only text attributes: the value and one line end. */
struct wlc_ref_value_attr {
	// Embedded, not pointed to: wlc_ref_value_show receives the address of this member and gets
	// from it to index through container_of.
	struct device_attribute attr;
	enum wlc_ref_value index;
};

static ssize_t wlc_ref_value_text(struct wlc_ref *wlc, enum wlc_ref_value index,
				  char *buf)
{
	const struct wlc_ref_ctl *ctl = &wlc_ref_ctl;
	ssize_t ret;

	mutex_lock(&wlc_ref_lock);
	// The fault replaces only what is shown. The stored text stays, so clearing the fault brings
	// it back, and value/wpc_ready in debugfs shows it all along.
	if (index == WLC_REF_V_WPC_READY && ctl->faults.wpc_not_ready)
		ret = sysfs_emit(buf, "0\n");
	else if (index == WLC_REF_V_SERIAL_NUMBER &&
		 ctl->quirk[WLC_REF_Q_SERIAL_NO_LINE_END])
		ret = sysfs_emit(buf, "%s", wlc->value[index]);
	else
		ret = sysfs_emit(buf, "%s\n", wlc->value[index]);
	mutex_unlock(&wlc_ref_lock);
	return ret;
}

static ssize_t wlc_ref_value_show(struct device *dev,
				  struct device_attribute *attr, char *buf)
{
	struct wlc_ref_value_attr *va =
		container_of(attr, struct wlc_ref_value_attr, attr);

	return wlc_ref_value_text(to_wlc(dev), va->index, buf);
}

// The _name becomes the sysfs file name and must equal the entry in wlc_ref_value_names, by which
// a debugfs write wakes the pollers.
#define WLC_REF_VALUE_ATTR(_name, _index)				\
static struct wlc_ref_value_attr wlc_ref_attr_##_name = {		\
	.attr = __ATTR(_name, 0444, wlc_ref_value_show, NULL),		\
	.index = _index,						\
}

WLC_REF_VALUE_ATTR(wpc_ready, WLC_REF_V_WPC_READY);
WLC_REF_VALUE_ATTR(alignment, WLC_REF_V_ALIGNMENT);
WLC_REF_VALUE_ATTR(ptmc_id, WLC_REF_V_PTMC_ID);
WLC_REF_VALUE_ATTR(fan_level, WLC_REF_V_FAN_LEVEL);
WLC_REF_VALUE_ATTR(qispec, WLC_REF_V_QISPEC);
WLC_REF_VALUE_ATTR(compatibility, WLC_REF_V_COMPATIBILITY);
WLC_REF_VALUE_ATTR(maxpower, WLC_REF_V_MAXPOWER);
WLC_REF_VALUE_ATTR(negopower, WLC_REF_V_NEGOPOWER);
WLC_REF_VALUE_ATTR(txlimitreason, WLC_REF_V_TXLIMITREASON);

static struct attribute *wlc_ref_dev_attrs[] = {
	&dev_attr_rxdata.attr,
	&dev_attr_txdata.attr,
	&dev_attr_rxlen.attr,
	&dev_attr_txlen.attr,
	&dev_attr_rxdone.attr,
	&dev_attr_txdone.attr,
	&dev_attr_stream.attr,
	&wlc_ref_attr_alignment.attr.attr,
	&wlc_ref_attr_fan_level.attr.attr,
	&dev_attr_authtype.attr,
	&dev_attr_features.attr,
	&wlc_ref_attr_wpc_ready.attr.attr,
	&dev_attr_ccreset.attr,
	&dev_attr_authstart.attr,
	&wlc_ref_attr_ptmc_id.attr.attr,
	&wlc_ref_attr_compatibility.attr.attr,
	&wlc_ref_attr_qispec.attr.attr,
	&dev_attr_fwupdate_data.attr,
	&dev_attr_qiid.attr,
	&wlc_ref_attr_maxpower.attr.attr,
	&wlc_ref_attr_negopower.attr.attr,
	&wlc_ref_attr_txlimitreason.attr.attr,
	NULL
};

// Mode 0 leaves the file out. The answer is taken when the group is created and again when
// wlc_ref_quirks_changed updates it. That function must drop wlc_ref_lock before the update, since
// this callback takes the same mutex and would deadlock.
static umode_t wlc_ref_dev_attr_visible(struct kobject *kobj,
					struct attribute *attr, int n)
{
	umode_t mode = attr->mode;

	mutex_lock(&wlc_ref_lock);
	if (attr == &dev_attr_rxlen.attr &&
	    wlc_ref_ctl.quirk[WLC_REF_Q_MISSING_RXLEN])
		mode = 0;
	mutex_unlock(&wlc_ref_lock);
	return mode;
}

static const struct attribute_group wlc_ref_dev_group = {
	.attrs = wlc_ref_dev_attrs,
	.is_visible = wlc_ref_dev_attr_visible,
};

// Given to the driver core as dev_groups: the files appear after a successful probe and go before
// the devm cleanup, so the drvdata is set while they exist. wlc_ref_quirks_changed updates entry
// 0, so the group with rxlen must stay first.
const struct attribute_group *wlc_ref_dev_groups[] = {
	&wlc_ref_dev_group,
	NULL
};

/* serial_number, on the power supply: hex with a line end. */
static ssize_t serial_number_show(struct device *dev,
				  struct device_attribute *attr, char *buf)
{
	// Here dev is the supply's own device, whose drvdata is the power_supply; the wlc_ref is that
	// supply's drv_data. to_wlc would return the wrong type.
	struct wlc_ref *wlc = power_supply_get_drvdata(dev_get_drvdata(dev));

	return wlc_ref_value_text(wlc, WLC_REF_V_SERIAL_NUMBER, buf);
}
static DEVICE_ATTR_RO(serial_number);

static struct attribute *wlc_ref_psy_attrs[] = {
	&dev_attr_serial_number.attr,
	NULL
};

static const struct attribute_group wlc_ref_psy_group = {
	.attrs = wlc_ref_psy_attrs,
};

// Handed over in the supply's config at probe, so the file is created and removed with the supply.
const struct attribute_group *wlc_ref_psy_groups[] = {
	&wlc_ref_psy_group,
	NULL
};
