// The epoch the platform counts dates from: seconds since 1 January 2001, 00:00 UTC (property-list
// dates, the update check's dates, the foundation library's dates in seconds).
#pragma once

#include "platform/Carbon/MacTypes.h"

// Seconds from 1 January 1970 (Unix time) to 1 January 2001.
inline constexpr SInt64 kSecondsFrom1970To2001 = 978307200;
