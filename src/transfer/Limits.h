#pragma once
// The downloads-per-day and ratio limits.
#include <cstdint>

void CheckDailyDownloads();  // returns only when within the limit
void CheckRatio();           // returns only when within the limit

// The ratio rule on its own: true when the downloads are within what the
// uploads earn. A caller with no uploads counts as one; the allowance is a
// 16-bit product and a negative count or allowance lets the caller pass.
bool RatioAllows(int16_t uploads, int16_t downloads, int16_t ratioLimit);
