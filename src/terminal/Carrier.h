#pragma once
// The caller's carrier, apart from the input and output that both watch it.

// Ends the door as a lost carrier when the caller's line has none, or when
// the machine was asked to hang up; returns otherwise.
void CheckCarrier();
[[noreturn]] void CarrierLostEnding();
