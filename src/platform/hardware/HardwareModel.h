#pragma once
// Inside the platform only: the software PC's serial hardware (8250 UARTs,
// the 8259, the CPU's interrupt flag and vector table) and the lines the
// UARTs are plugged into. The platform's wait calls drive it.
#include <poll.h>
#include "platform/MachineConfig.h"

// Builds the UARTs at 0x3F8, 0x2F8, 0x3E8, 0x2E8 and plugs in their lines as
// the com settings say (the sim plugs the scripted line into every UART).
// Settings that cannot go together (two of one UART) are a Machine.cfg
// error: returns false with the reason in *error. The host sets a line up
// when the door first programs its UART; one that cannot be set up then
// ends the process with its reason and exit code 78.
bool HardwareInit(const MachineConfig& config, std::string* error);

// A line that set itself up at its UART's first use hands the UART the line
// it stands for, so that the UART's calls go to it directly.
class Line;
void HardwareLineUp(int uartIndex, Line* line);

// Moves bytes between the lines and the UARTs and delivers pending
// interrupts when the interrupt flag is set. Called by every wait call.
void HardwareService();

// The two accesses of a byte's interrupt take a short way when they find
// the state their last time left (the default). Off, every access goes the
// long way; the short way changes nothing but the cost, and the hardware
// fuzz target runs each input both ways to show it.
void HardwareKeepAccesses(bool on);

// Writes what the lines hold for the other end, before the host sleeps:
// the chip does nothing meanwhile, so a wait needs no second look for room
// to write what its last pass shifted out.
void HardwareWriteLines();

// The descriptors the host waits on besides the console, with their events;
// returns how many were filled (at most max). *timeoutMs is lowered when the
// model needs to run again sooner (a byte being shifted out) or a line must
// be looked at again (modem lines no descriptor event tells of).
int HardwarePollFds(struct pollfd* fds, int max, int* timeoutMs);

// After the wait: hands each line what was found on the descriptors the
// last HardwarePollFds filled (fds and count as it filled them).
void HardwarePolled(const struct pollfd* fds, int count);

// The line of the port the door closed last with DTR up, for a program run
// from the door: its descriptor (-1 when none, e.g. a local session). While
// lent, the model neither reads nor writes it.
int HardwareLendLine();
// After the program was started (nullptr when it was not): true when the
// lent line relayed for it until it ended and reaped it.
class ProgramGroup;
bool HardwareRelayLent(ProgramGroup* program);
// Whether the lent line still has its call (a line that cannot tell: true).
bool HardwareLentCarrier();
void HardwareReturnLine();

// Puts every line back in order before the process ends.
void HardwareShutdown();
