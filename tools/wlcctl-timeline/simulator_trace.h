// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// The session step for one event of the driver simulator's trace, as the
// capture library decodes it (capture/trace_record.h).
#pragma once

#include <optional>

#include "access.h"
#include "trace_record.h"

namespace wlctimeline {

// The step for one event, which it takes the texts and bytes of; nothing
// for events that carry no step (release, change, bind, kinds a later
// simulator adds).
std::optional<Access> stepFromSimulatorEvent(capture::TraceRecord &&event);

}  // namespace wlctimeline
