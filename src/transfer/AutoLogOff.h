#pragma once
// The talk around a transfer: the sysop-only upload note, the automatic
// log-off question, and the 30-second log-off countdown.

void ShowUploadNote();
void AskAutoLogOff();
void AutoLogOff();  // returns only when the caller aborts the countdown
