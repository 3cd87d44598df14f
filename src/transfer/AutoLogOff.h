#pragma once
// The talk around a transfer: the sysop-only upload note, the automatic
// log-off question, and the 30-second log-off countdown.

#include <cstdint>

void ShowUploadNote();
// The answer to a Y/N question, echoed to both sides: to the caller the key
// in upper case, 15 blanks and a carriage return; locally the key and a
// line end.
void EchoAnswer(uint8_t key);
void AskAutoLogOff();
void AutoLogOff();  // returns only when the caller aborts the countdown
