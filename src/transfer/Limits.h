#pragma once
// The downloads-per-day and ratio limits.
#include <cstdint>

void CheckDailyDownloads();  // returns only when within the limit
void CheckRatio();           // returns only when within the limit

// The counts as they stand now: the values read at start-up plus what this
// run has credited, in the 16 bits the door information file holds them in.
int16_t UploadsSoFar();
int16_t DownloadsSoFar();

// The ratio rule on its own: true when the downloads are within what the
// uploads earn. A caller with no uploads counts as one; the allowance is a
// 16-bit product and a negative count or allowance lets the caller pass.
bool RatioAllows(int16_t uploads, int16_t downloads, int16_t ratioLimit);

// The same rule for downloads counted past 16 bits (those made and those
// chosen): how many downloads are over what the uploads earn, 0 within it.
int32_t RatioExcess(int16_t uploads, int32_t downloads, int16_t ratioLimit);
