#include "terminal/Output.h"

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/hardware/UartRegisters.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "terminal/Carrier.h"
#include "terminal/Colors.h"

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint16_t kTxHighWater = 2048;
constexpr uint32_t kCtsWaitLimit = 35000;
constexpr unsigned kLineEndPauseMs = 900;
constexpr std::size_t kStringChunk = 255;
constexpr std::string_view kClearScreen = "\x1B[2J";

// Where the paced path stands on a line the modem holds up (clear-to-send
// down). At a line start the next held byte gives the modem a pause to catch
// up; a pause that found clear-to-send still down leaves the rest of the line
// waiting on clear-to-send byte by byte, until the next line starts.
enum class HeldLinePace : uint8_t { kAtLineStart, kPausedStillHeld };
HeldLinePace heldLinePace = HeldLinePace::kAtLineStart;

uint8_t Port() { return Session.PortNumber; }

// A DTE-locked or block-output line takes whole texts; any other line is fed
// byte by byte, paced on the modem's clear-to-send.
bool StringPath() { return Session.DteFlag || Session.BlockOutput; }

bool CtsUp() { return (ComModemStatus(Port()) & UART_MSR_CTS) != 0; }

// Every wait on the line watches the carrier: a caller who has hung up, or
// a line the machine gave up on because it took nothing for three minutes,
// ends the door there instead of holding it for ever. It looks at the status
// the interrupt handler stored, so the live register's change bits stay for
// the handler and the pacing never misses a change of clear-to-send.
void WatchCarrier() {
  if (!(ComModemStatus(Port()) & UART_MSR_DCD)) CheckCarrier();
}

template <typename Done>
void WaitOnLine(Done done) {
  if (done()) return;
  for (;;) {
    Relax();
    if (done()) return;
    WatchCarrier();
  }
}

// Keeps the transmit ring from holding more than a screen text or so.
void WaitForRoom() {
  WaitOnLine([] { return ComTxCount(Port()) < kTxHighWater; });
}

// The modem-line helper has no lines registered, so this changes nothing on
// the line; it is kept as the place where flow control would be forced.
void NudgeModemLines() { ComToggleLines(Port() == 1 ? 1 : 2, UART_MSR_CTS); }

void PaceAfterByte(bool ctsWasUp) {
  if (ctsWasUp) return;
  if (heldLinePace == HeldLinePace::kAtLineStart) {
    LineEndPause();
  } else {
    CtsWait();
  }
}

// The driver's string operation takes at most 255 characters at a time.
void PutStringInChunks(std::string_view text) {
  while (!text.empty()) {
    std::string_view piece = text.substr(0, kStringChunk);
    ComPutString(Port(), piece);
    text.remove_prefix(piece.size());
  }
}

}  // namespace

void SendColorToCaller(std::string_view escape) {
  if (Port() == 0) return;
  if (!Session.AnsiOn) {
    ConsoleNormal();
    return;
  }
  if (StringPath()) {
    PutStringInChunks(escape);
    return;
  }
  const bool ctsUp = CtsUp();
  for (char c : escape) {
    ComPutByte(Port(), static_cast<uint8_t>(c));
    if (!ctsUp) CtsWait();
  }
}

void SendToCaller(std::string_view text) {
  if (Port() == 0) return;
  WaitForRoom();
  if (StringPath()) {
    PutStringInChunks(text);
    DrainOutput();
    return;
  }
  const bool ctsUp = CtsUp();
  for (char c : text) {
    if (c == '|') {
      ComPutByte(Port(), kCarriageReturn);
      MarkLineStart();
    } else {
      ComPutByte(Port(), static_cast<uint8_t>(c));
    }
    PaceAfterByte(ctsUp);
  }
  DrainOutput();
}

// Names, descriptions and file-list lines may hold "|" or "~" of their own:
// they reach the caller exactly as they are.
void SendDataToCaller(std::string_view text) {
  if (Port() == 0) return;
  WaitForRoom();
  const bool ctsUp = StringPath() || CtsUp();
  if (ctsUp) {
    ComPutBytes(Port(), text);  // nothing to pace
  } else {
    for (char c : text) {
      ComPutByte(Port(), static_cast<uint8_t>(c));
      PaceAfterByte(ctsUp);
    }
  }
  DrainOutput();
}

void SendCharToCaller(uint8_t byte) {
  if (Port() == 0) return;
  WaitForRoom();
  if (StringPath()) {
    ComPutByte(Port(), byte);
    return;
  }
  const bool ctsUp = CtsUp();
  ComPutByte(Port(), byte);
  if (!ctsUp) LineEndPause();
}

// Sent whether or not the caller has ANSI: terminals without colour still
// clear on it.
void ClearCallerScreen() {
  if (Port() == 0) return;
  if (StringPath()) {
    ComPutString(Port(), kClearScreen);
    return;
  }
  const bool ctsUp = CtsUp();
  if (!ctsUp) CtsWait();
  ComPutString(Port(), kClearScreen);
  if (!ctsUp) CtsWait();
}

void MarkLineStart() { heldLinePace = HeldLinePace::kAtLineStart; }

void DrainOutput() {
  if (Port() == 0) return;
  WaitOnLine([] { return ComTxCount(Port()) == 0; });
}

Text255 PadRight(std::string_view text, std::size_t width) {
  if (width > Text255::kCapacity) width = Text255::kCapacity;
  Text255 result = text.substr(0, width);
  result.Resize(width, ' ');
  return result;
}

Text255 TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A busy wait for clear-to-send that gives up after 34,999 looks.
void CtsWait() {
  uint32_t passes = 1;
  for (;;) {
    ++passes;
    Relax();
    if (CtsUp()) return;
    WatchCarrier();
    if (passes >= kCtsWaitLimit) {
      NudgeModemLines();
      return;
    }
  }
}

// At a line start on a held-up line the door gives the modem time to catch
// up; whatever the caller typed meanwhile is dropped.
void LineEndPause() {
  const bool ctsUp = CtsUp();
  heldLinePace = HeldLinePace::kPausedStillHeld;
  ComFlushRx(Port());
  Delay(kLineEndPauseMs);
  if (ctsUp) {
    MarkLineStart();
  } else {
    NudgeModemLines();
  }
}
