#pragma once
// The downloads-per-day and ratio limits, and the time-left notices.

void CheckDailyDownloads();   // returns only when within the limit
void CheckRatio();            // returns only when within the limit
void ShowTimeOnline();        // the only place the minutes left are worked out
void ShowOutOfTime();
