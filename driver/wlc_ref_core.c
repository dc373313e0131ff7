// SPDX-License-Identifier: GPL-2.0-only
/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/*
 * wlc_ref: the platform driver and device, the "wireless" power supply and
 * the course of one send: txlen accepted, txdone rising after txdone_ms, the
 * pad's answer and rxdone rising after rxdone_ms more.
 */
#include <linux/jiffies.h>
#include <linux/module.h>
#include <linux/platform_device.h>
#include <linux/power_supply.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "wlc_ref.h"

/* Guards wlc_ref_ctl, wlc_ref_bound and the bound device's state. */
DEFINE_MUTEX(wlc_ref_lock);
struct wlc_ref_ctl wlc_ref_ctl;
struct wlc_ref *wlc_ref_bound;

static struct platform_device *wlc_ref_pdev;
static struct platform_driver wlc_ref_driver;

static const char *const wlc_ref_value_defaults[WLC_REF_V_COUNT] = {
	[WLC_REF_V_SERIAL_NUMBER] = "12345678",
	[WLC_REF_V_PTMC_ID] = "1234",
	[WLC_REF_V_ALIGNMENT] = "OK",
	[WLC_REF_V_WPC_READY] = "1",
	[WLC_REF_V_FAN_LEVEL] = "2",
	[WLC_REF_V_QISPEC] = "13",
	[WLC_REF_V_COMPATIBILITY] = "1",
	[WLC_REF_V_MAXPOWER] = "15",
	[WLC_REF_V_NEGOPOWER] = "10",
	[WLC_REF_V_TXLIMITREASON] = "0",
};

void wlc_ref_clear_faults(struct wlc_ref_ctl *ctl)
{
	memset(&ctl->faults, 0, sizeof(ctl->faults));
	ctl->faults.error_frame = -1;
	ctl->reply_len = -1;
	ctl->auth_reply_len = -1;
}

void wlc_ref_ctl_defaults(struct wlc_ref_ctl *ctl)
{
	memset(ctl, 0, sizeof(*ctl));
	ctl->txdone_ms = 5;
	ctl->rxdone_ms = 10;
	wlc_ref_clear_faults(ctl);
}

/* Start values of a freshly bound driver. */
void wlc_ref_reset_state(struct wlc_ref *wlc)
{
	int i;

	wlc->phase = WLC_REF_IDLE;
	wlc->txdone = false;
	wlc->rxdone = false;
	wlc->tx_len = 0;
	wlc->req_len = 0;
	wlc->pending_stream = -1;
	wlc->pending_authtype = false;
	wlc->rx_len = 0;
	wlc->rxlen = 0;
	wlc->rxlen_nodigits = false;
	wlc->sends = 0;
	wlc->reset_pending = false;
	for (i = 0; i < WLC_REF_V_COUNT; i++)
		strscpy(wlc->value[i], wlc_ref_value_defaults[i],
			sizeof(wlc->value[i]));
	wlc->authstart = '0';
	wlc->nr_features = 0;
	memset(wlc->written, 0, sizeof(wlc->written));
	memset(&wlc->counters, 0, sizeof(wlc->counters));
}

/* Wakes the pollers of @attr; the caller holds wlc_ref_lock. */
void wlc_ref_notify(struct wlc_ref *wlc, const char *attr)
{
	if (!wlc->gone)
		sysfs_notify(&wlc->dev->kobj, NULL, attr);
}

static void wlc_ref_set_flag(struct wlc_ref *wlc, bool *flag, bool on,
			     const char *attr, bool force)
{
	if (*flag == on && !force)
		return;
	*flag = on;
	if (!wlc_ref_ctl.quirk[WLC_REF_Q_NO_NOTIFY])
		wlc_ref_notify(wlc, attr);
}

static void wlc_ref_schedule(struct wlc_ref *wlc, struct delayed_work *work,
			     enum wlc_ref_phase phase, int ms)
{
	unsigned long delay = msecs_to_jiffies(ms);

	wlc->phase = phase;
	wlc->due = jiffies + delay;
	mod_delayed_work(system_wq, work, delay);
}

/* The caller holds wlc_ref_lock and has checked the length. */
int wlc_ref_start_send(struct wlc_ref *wlc, size_t len)
{
	const struct wlc_ref_ctl *ctl = &wlc_ref_ctl;

	if (wlc->phase == WLC_REF_SENDING && !ctl->quirk[WLC_REF_Q_NO_EBUSY])
		return -EBUSY;

	cancel_delayed_work(&wlc->rx_work);
	wlc->phase = WLC_REF_IDLE;
	wlc_ref_set_flag(wlc, &wlc->txdone, false, "txdone", false);
	if (!ctl->quirk[WLC_REF_Q_STALE_RXDONE])
		wlc_ref_set_flag(wlc, &wlc->rxdone, false, "rxdone", false);

	memcpy(wlc->req, wlc->tx, len);
	wlc->req_len = len;
	if (wlc->pending_stream >= 0)
		wlc->req_auth = wlc->pending_stream == 1;
	else
		wlc->req_auth = wlc->pending_authtype;
	wlc->pending_stream = -1;
	wlc->pending_authtype = false;
	wlc->sends++;
	wlc->counters.transmissions++;
	if (wlc->req_auth)
		wlc->counters.auth_messages++;

	if (ctl->faults.txdone_never) {
		/* The frame never goes out: busy until a channel reset. */
		cancel_delayed_work(&wlc->tx_work);
		wlc->phase = WLC_REF_SENDING;
		wlc->due = jiffies + MAX_JIFFY_OFFSET;
		return 0;
	}
	wlc_ref_schedule(wlc, &wlc->tx_work, WLC_REF_SENDING, ctl->txdone_ms);
	return 0;
}

static void wlc_ref_clear_flags_after_reset(struct wlc_ref *wlc)
{
	wlc_ref_set_flag(wlc, &wlc->txdone, false, "txdone", false);
	if (!wlc_ref_ctl.quirk[WLC_REF_Q_RESET_KEEPS_RXDONE])
		wlc_ref_set_flag(wlc, &wlc->rxdone, false, "rxdone", false);
}

/*
 * Drops the send in progress: its txdone and answer never come. With
 * reset-keeps-send, a send still going out is left going (busy until its
 * txdone, then answered); one that never goes out (txdone_never, no work
 * queued) is dropped all the same.
 */
void wlc_ref_channel_reset(struct wlc_ref *wlc)
{
	unsigned long delay = msecs_to_jiffies(WLC_REF_SLOW_RESET_MS);

	if (wlc->phase != WLC_REF_SENDING ||
	    !delayed_work_pending(&wlc->tx_work) ||
	    !wlc_ref_ctl.quirk[WLC_REF_Q_RESET_KEEPS_SEND]) {
		cancel_delayed_work(&wlc->tx_work);
		cancel_delayed_work(&wlc->rx_work);
		wlc->phase = WLC_REF_IDLE;
	}
	wlc->counters.ccresets++;
	if (!wlc_ref_ctl.quirk[WLC_REF_Q_SLOW_RESET]) {
		wlc_ref_clear_flags_after_reset(wlc);
		return;
	}
	/* Cleared later, unless a send starts meanwhile (it clears them). */
	wlc->reset_pending = true;
	wlc->reset_sends = wlc->sends;
	wlc->reset_due = jiffies + delay;
	mod_delayed_work(system_wq, &wlc->reset_work, delay);
}

void wlc_ref_reset_work(struct work_struct *work)
{
	struct wlc_ref *wlc = container_of(to_delayed_work(work),
					   struct wlc_ref, reset_work);

	mutex_lock(&wlc_ref_lock);
	if (!wlc->gone && wlc->reset_pending &&
	    !time_before(jiffies, wlc->reset_due)) {
		wlc->reset_pending = false;
		if (wlc->reset_sends == wlc->sends)
			wlc_ref_clear_flags_after_reset(wlc);
	}
	mutex_unlock(&wlc_ref_lock);
}

/* spurious-wakes: both flags notified every 100 ms, nothing changed. */
void wlc_ref_wake_work(struct work_struct *work)
{
	struct wlc_ref *wlc = container_of(to_delayed_work(work),
					   struct wlc_ref, wake_work);

	mutex_lock(&wlc_ref_lock);
	if (!wlc->gone && wlc_ref_ctl.quirk[WLC_REF_Q_SPURIOUS_WAKES]) {
		wlc_ref_notify(wlc, "txdone");
		wlc_ref_notify(wlc, "rxdone");
		schedule_delayed_work(&wlc->wake_work,
				      msecs_to_jiffies(WLC_REF_SPURIOUS_WAKE_MS));
	}
	mutex_unlock(&wlc_ref_lock);
}

static void wlc_ref_start_wakes(struct wlc_ref *wlc)
{
	if (wlc_ref_ctl.quirk[WLC_REF_Q_SPURIOUS_WAKES])
		mod_delayed_work(system_wq, &wlc->wake_work,
				 msecs_to_jiffies(WLC_REF_SPURIOUS_WAKE_MS));
}

/*
 * A work item that was already running when its phase was cancelled or
 * moved on finds another phase, or one that is not due yet (it was queued
 * again for later): it does nothing.
 */
static bool wlc_ref_phase_due(struct wlc_ref *wlc, enum wlc_ref_phase phase)
{
	return !wlc->gone && wlc->phase == phase &&
	       !time_before(jiffies, wlc->due);
}

void wlc_ref_tx_work(struct work_struct *work)
{
	struct wlc_ref *wlc = container_of(to_delayed_work(work),
					   struct wlc_ref, tx_work);
	const struct wlc_ref_ctl *ctl = &wlc_ref_ctl;

	mutex_lock(&wlc_ref_lock);
	if (!wlc_ref_phase_due(wlc, WLC_REF_SENDING))
		goto out;
	wlc->phase = WLC_REF_IDLE;
	wlc_ref_set_flag(wlc, &wlc->txdone, true, "txdone", false);
	if (ctl->faults.rxdone_never)
		goto out;
	wlc_ref_schedule(wlc, &wlc->rx_work, WLC_REF_ANSWERING,
			 ctl->quirk[WLC_REF_Q_SLOW_ANSWER] ?
			 WLC_REF_SLOW_ANSWER_MS : ctl->rxdone_ms);
out:
	mutex_unlock(&wlc_ref_lock);
}

void wlc_ref_rx_work(struct work_struct *work)
{
	struct wlc_ref *wlc = container_of(to_delayed_work(work),
					   struct wlc_ref, rx_work);
	const struct wlc_ref_ctl *ctl = &wlc_ref_ctl;
	int len;

	mutex_lock(&wlc_ref_lock);
	if (!wlc_ref_phase_due(wlc, WLC_REF_ANSWERING))
		goto out;
	wlc->phase = WLC_REF_IDLE;
	len = wlc_ref_pad_answer(wlc->req, wlc->req_len, wlc->req_auth, ctl,
				 wlc->rx, sizeof(wlc->rx));
	if (len < 0) {
		dev_dbg(wlc->dev, "request is not a valid frame: no answer\n");
		goto out;
	}
	wlc->rx_len = len;
	wlc->rxlen_nodigits = ctl->faults.rxlen_nodigits;
	wlc->rxlen = (u64)len + ctl->faults.rxlen_excess;
	wlc->counters.answers++;
	wlc_ref_notify(wlc, "rxdata");
	wlc_ref_notify(wlc, "rxlen");
	/* A driver whose rxdone stays up still notifies each answer. */
	wlc_ref_set_flag(wlc, &wlc->rxdone, true, "rxdone",
			 ctl->quirk[WLC_REF_Q_STALE_RXDONE]);
out:
	mutex_unlock(&wlc_ref_lock);
}

/*
 * After a quirk changed: starts the wake timer of spurious-wakes, and shows
 * or hides rxlen for missing-rxlen. The device lock keeps an unbind from
 * removing the group meanwhile.
 */
int wlc_ref_quirks_changed(void)
{
	struct device *dev = NULL;
	int ret = 0;

	mutex_lock(&wlc_ref_lock);
	if (wlc_ref_bound) {
		wlc_ref_start_wakes(wlc_ref_bound);
		dev = get_device(wlc_ref_bound->dev);
	}
	mutex_unlock(&wlc_ref_lock);
	if (!dev)
		return 0;

	device_lock(dev);
	if (dev->driver == &wlc_ref_driver.driver)
		ret = sysfs_update_group(&dev->kobj, wlc_ref_dev_groups[0]);
	device_unlock(dev);
	put_device(dev);
	return ret;
}

static enum power_supply_property wlc_ref_psy_props[] = {
	POWER_SUPPLY_PROP_ONLINE,
};

static int wlc_ref_psy_get_property(struct power_supply *psy,
				    enum power_supply_property psp,
				    union power_supply_propval *val)
{
	if (psp != POWER_SUPPLY_PROP_ONLINE)
		return -EINVAL;
	val->intval = 1;
	return 0;
}

static const struct power_supply_desc wlc_ref_psy_desc = {
	.name = "wireless",
	.type = POWER_SUPPLY_TYPE_WIRELESS,
	.properties = wlc_ref_psy_props,
	.num_properties = ARRAY_SIZE(wlc_ref_psy_props),
	.get_property = wlc_ref_psy_get_property,
};

/* Runs at unbind, after the attributes went and the supply was removed. */
static void wlc_ref_stop(void *data)
{
	struct wlc_ref *wlc = data;

	mutex_lock(&wlc_ref_lock);
	wlc->gone = true;
	wlc->phase = WLC_REF_IDLE;
	if (wlc_ref_bound == wlc)
		wlc_ref_bound = NULL;
	mutex_unlock(&wlc_ref_lock);

	/* Without the lock: the work items take it. */
	cancel_delayed_work_sync(&wlc->tx_work);
	cancel_delayed_work_sync(&wlc->rx_work);
	cancel_delayed_work_sync(&wlc->reset_work);
	cancel_delayed_work_sync(&wlc->wake_work);
}

static int wlc_ref_probe(struct platform_device *pdev)
{
	struct power_supply_config cfg = {};
	struct power_supply *psy;
	struct wlc_ref *wlc;
	int ret;

	wlc = devm_kzalloc(&pdev->dev, sizeof(*wlc), GFP_KERNEL);
	if (!wlc)
		return -ENOMEM;
	wlc->dev = &pdev->dev;
	INIT_DELAYED_WORK(&wlc->tx_work, wlc_ref_tx_work);
	INIT_DELAYED_WORK(&wlc->rx_work, wlc_ref_rx_work);
	INIT_DELAYED_WORK(&wlc->reset_work, wlc_ref_reset_work);
	INIT_DELAYED_WORK(&wlc->wake_work, wlc_ref_wake_work);
	wlc_ref_reset_state(wlc);
	platform_set_drvdata(pdev, wlc);

	ret = devm_add_action_or_reset(&pdev->dev, wlc_ref_stop, wlc);
	if (ret)
		return ret;

	cfg.drv_data = wlc;
	cfg.attr_grp = wlc_ref_psy_groups;
	psy = devm_power_supply_register(&pdev->dev, &wlc_ref_psy_desc, &cfg);
	if (IS_ERR(psy))
		return dev_err_probe(&pdev->dev, PTR_ERR(psy),
				     "cannot register the power supply\n");

	mutex_lock(&wlc_ref_lock);
	wlc->psy = psy;
	wlc_ref_bound = wlc;
	wlc_ref_start_wakes(wlc);
	mutex_unlock(&wlc_ref_lock);
	return 0;
}

static struct platform_driver wlc_ref_driver = {
	.probe = wlc_ref_probe,
	.driver = {
		.name = WLC_REF_NAME,
		.dev_groups = wlc_ref_dev_groups,
	},
};

static int __init wlc_ref_init(void)
{
	int ret;

	wlc_ref_ctl_defaults(&wlc_ref_ctl);
	wlc_ref_debugfs_init();

	ret = platform_driver_register(&wlc_ref_driver);
	if (ret)
		goto err_debugfs;

	wlc_ref_pdev = platform_device_register_simple(WLC_REF_NAME,
						       PLATFORM_DEVID_NONE,
						       NULL, 0);
	if (IS_ERR(wlc_ref_pdev)) {
		ret = PTR_ERR(wlc_ref_pdev);
		goto err_driver;
	}
	return 0;

err_driver:
	platform_driver_unregister(&wlc_ref_driver);
err_debugfs:
	wlc_ref_debugfs_exit();
	return ret;
}
module_init(wlc_ref_init);

static void __exit wlc_ref_exit(void)
{
	/* First the controls, whose writers may reach the device. */
	wlc_ref_debugfs_exit();
	platform_device_unregister(wlc_ref_pdev);
	platform_driver_unregister(&wlc_ref_driver);
}
module_exit(wlc_ref_exit);

MODULE_DESCRIPTION("Reference wireless-charger driver with a simulated pad");
MODULE_LICENSE("GPL");
