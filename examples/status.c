/* SPDX-FileCopyrightText: the libwlcproto_aidl-default authors */
/* SPDX-License-Identifier: Apache-2.0 */

/*
 * status - a first look at the wireless charger: is a charger there, how
 * does the phone lie on it, and does the pad answer a proprietary request.
 *
 * The driver's directories come from the three directory settings (on a
 * host, the environment variables VENDOR_VELTRA_WLC_DEV_DIR,
 * VENDOR_VELTRA_WLC_PSP_DIR and VENDOR_VELTRA_BATT_PSP_DIR).
 *
 * usage: status [TYPE [PAYLOAD-BYTE...]]
 *   TYPE and the payload bytes are numbers in C notation (0x05, 5, 010);
 *   without arguments a request of type 0x05 with no payload is sent.
 * Exit status: 0 when every call succeeded, 1 when one failed, 2 for bad
 * arguments.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <wlcproto.h>

static int parseByte(const char *text, unsigned max, uint8_t *out) {
    char *end;
    errno = 0;
    unsigned long value = strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value > max) {
        fprintf(stderr, "status: not a number from 0 to %u: %s\n", max, text);
        return -1;
    }
    *out = (uint8_t)value;
    return 0;
}

int main(int argc, char **argv) {
    uint8_t type = 0x05;
    uint8_t payload[WLC_MAX_FRAME_PAYLOAD];
    size_t payloadLength = 0;
    if (argc > 1 && parseByte(argv[1], 31, &type) != 0) return 2;
    if (argc - 2 > WLC_MAX_FRAME_PAYLOAD) {
        fprintf(stderr, "status: at most %d payload bytes\n", WLC_MAX_FRAME_PAYLOAD);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (parseByte(argv[i], 255, &payload[payloadLength++]) != 0) return 2;
    }

    if (initWlcProto() != 0) {
        fprintf(stderr, "status: set-up failed\n");
        return 1;
    }
    int failed = 0;

    uint8_t serialType;
    uint32_t serial;
    WlcStatus status = isDevicePresent(&serialType, &serial);
    if (status == WLC_OK) {
        printf("charger: serial 0x%08x type 0x%02x\n", (unsigned)serial, serialType);
    } else {
        printf("charger: none (status %d)\n", (int)status);
        failed = 1;
    }

    uint8_t state;
    int8_t percentage;
    int32_t x, y;
    status = getWLCAlignment(&state, &percentage, &x, &y);
    if (status == WLC_OK) {
        printf("alignment: state %u percentage %d x %d y %d\n", (unsigned)state, percentage, (int)x, (int)y);
    } else {
        printf("alignment: unknown (status %d)\n", (int)status);
        failed = 1;
    }

    uint8_t answer[255]; /* an answer frame carries up to 255 payload bytes */
    size_t answerLength = sizeof answer;
    status = sendPropRequest(type, payload, payloadLength, answer, &answerLength, 1000);
    if (status == WLC_OK) {
        printf("request 0x%02x: answer of %zu bytes:", type, answerLength);
        for (size_t i = 0; i < answerLength; ++i)
            printf(" %02x", answer[i]);
        printf("\n");
    } else {
        printf("request 0x%02x: failed (status %d)\n", type, (int)status);
        failed = 1;
    }
    return failed;
}
