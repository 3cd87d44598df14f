#pragma once
// The downloads-per-day and ratio limits, and the time-left notices.
#include <cstdint>

void CheckDailyDownloads();   // returns only when within the limit
void CheckRatio();            // returns only when within the limit
void ShowTimeOnline();        // the only place the minutes left are worked out
void ShowOutOfTime();
// True, after the out-of-time notice, when the caller has no minutes left.
bool OutOfTime();

// The ratio rule on its own: true when the downloads are within what the
// uploads earn. A caller with no uploads counts as one; the allowance is a
// 16-bit product and a negative count or allowance lets the caller pass.
bool RatioAllows(int16_t uploads, int16_t downloads, int16_t ratioLimit);
