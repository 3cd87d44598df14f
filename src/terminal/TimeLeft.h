#pragma once
// The time-left notices: the minutes on line and left, and the caller out
// of time.

void ShowTimeOnline();  // the only place the minutes left are worked out
void ShowOutOfTime();
// True, after the out-of-time notice, when the caller has no minutes left.
bool OutOfTime();
