// The automatic log-off after a transfer, and the notes shown around it.
#include "transfer/AutoLogOff.h"

#include "handover/Screens.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "runtime/Ending.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "transfer/TransferName.h"

namespace {

constexpr std::string_view kBlanks30 = "                              ";
constexpr char kMediumShade = '\xB2';

uint8_t UpperCase(uint8_t key) { return (key >= 'a' && key <= 'z') ? key - 32 : key; }

void ShowAutoLogOffNote() {
  ConsoleLineEnd();
  SendCharToCaller(13);
  SendCharToCaller(10);
  screen::SetColor(Pc::LightMagenta);
  SendToCaller(
      PadRight(" Take note that if you have failed to put a File Description in with the", 80));
  Text255 transfer = " ";
  transfer += TransferName();
  transfer += " Transfer the Automatic Log Off ";
  Text255 callerLine = transfer;
  callerLine += "is inoperative, Instead you will";
  SendToCaller(PadRight(callerLine, 80));
  SendToCaller(PadRight(" be prompted for the File Description.", 80));
  ConsoleWrite(" Take note that if you have failed to put a File Description in With the");
  ConsoleLineEnd();
  Text255 localLine = transfer;
  localLine += "in inoperative, Instead you will";
  ConsoleWrite(localLine);
  ConsoleLineEnd();
  ConsoleWrite(" be prompted for the File Description.");
  ConsoleLineEnd();
  ConsoleLineEnd();
  SendToCaller(kBlankLine);
  constexpr std::string_view kQuestion =
      " Would you like AUTOMATIC LOG OFF after the file Transfer. (Y/N) ";
  screen::Piece(Pc::LightCyan, kQuestion, kQuestion);
}

void ShowAutoLogOffBanner() {
  ClearCallerScreen();
  SendToCaller("|");
  ConsoleClear();
  ConsoleLineEnd();
  SendCharToCaller(10);
  SendCharToCaller(13);
  SendCharToCaller(7);
  constexpr std::string_view kBanner = " AUTOMATIC LOG OFF IN 30 SECONDS !";
  screen::Piece(Pc::LightRed, PadRight(kBanner, 80), kBanner);
  ConsoleLineEnd();
  ConsoleLineEnd();
  SendCharToCaller(10);
}

void ShowAbortGoodbyePrompt() {
  screen::SetColor(Pc::White);
  SendCharToCaller(13);
  SendToCaller(" Press Key <");
  ConsoleWrite(" Press Key <");
  screen::Pieces({{Pc::LightCyan, "A"},
                  {Pc::White, "> for Abort or <"},
                  {Pc::LightCyan, "G"},
                  {Pc::White, "> for Goodbye.."}});
  SendToCaller("                                                  |");
  ConsoleLineEnd();
}

void ShowBlock() {
  SendCharToCaller(static_cast<uint8_t>(kMediumShade));
  ConsoleWriteChar(kMediumShade);
}

[[noreturn]] void HangUp() {
  EventLogEnding("automatic log-off");
  ComClose(Session.PortNumber, true);
  EndDoor(0);
}

// The countdown's key handler: A aborts, G logs off at once, any other key
// rings and waits for the next one while the countdown stands still.
// Returns true when the caller aborted.
bool AutoLogOffKey() {
  for (;;) {
    if (Session.PortNumber != 0) CheckCarrier();
    uint8_t key = WaitForKey();
    if (key == 'A' || key == 'a') {
      screen::SetColor(Pc::LightCyan);
      ConsoleWrite(kBlanks30);
      SendToCaller(kBlanks30);
      SendToCaller("|");
      Session.AutoLogOffChosen = false;
      SendCharToCaller(10);
      SendCharToCaller(13);
      constexpr std::string_view kAborted = " Auto Log Off Aborted !";
      SendToCaller(PadRight(kAborted, 80));
      ConsoleWrite(kAborted);
      ConsoleLineEnd();
      return true;
    }
    if (key == 'G' || key == 'g') {
      screen::SetColor(Pc::LightCyan);
      SendToCaller(kBlanks30);
      ConsoleWrite(kBlanks30);
      ConsoleLineEnd();
      SendCharToCaller(10);
      SendCharToCaller(13);
      Session.LoggingOff = true;
      GoodbyeScreen();
      Delay(3000);
      HangUp();
    }
    SendCharToCaller(7);
  }
}

void LogOffCountdown() {
  CheckCarrier();
  ComFlushRx(Session.PortNumber);
  int16_t countdownSeconds = 1;
  bool aborted = false;
  constexpr std::string_view kScale = " 0.........10........20........30";
  screen::Piece(Pc::LightBlue, PadRight(kScale, 80), kScale);
  ConsoleLineEnd();
  screen::SetColor(Pc::LightCyan);
  SendCharToCaller(' ');
  ConsoleWriteChar(' ');
  ShowBlock();
  ComFlushRx(Session.PortNumber);
  while (!aborted) {
    Delay(1000);
    ShowBlock();
    ++countdownSeconds;
    if (ConsoleKeyWaiting()) aborted = AutoLogOffKey();
    if (!aborted && ComRxCount(Session.PortNumber) > 0) {
      uint8_t next = ComPeekByte(Session.PortNumber);
      if (next == 'A' || next == 'a' || next == 'G' || next == 'g') {
        aborted = AutoLogOffKey();
      } else {
        ComFlushRx(Session.PortNumber);
      }
    }
    // An abort in the last second wins over the time-out.
    if (!aborted && countdownSeconds == 31) {
      Session.LoggingOff = true;
      GoodbyeScreen();
      HangUp();
    }
  }
}

}  // namespace

void EchoAnswer(uint8_t key) {
  char shown = static_cast<char>(UpperCase(key));
  SendDataToCaller(std::string_view(&shown, 1));
  SendToCaller("               |");
  ConsoleWriteChar(shown);
  ConsoleLineEnd();
}

void ShowUploadNote() {
  SendToCaller(kBlankLine);
  ConsoleLineEnd();
  screen::SetColor(Pc::Yellow);
  SendToCaller(
      PadRight(" You can upload a File to the Sysop only by putting a Backslash < \\ > as", 80));
  SendToCaller(PadRight(" the First Character in the file description !", 80));
  ConsoleWrite(" You can upload a File to the Sysop only by putting a backslash < \\ > as");
  ConsoleLineEnd();
  ConsoleWrite(" the First Character in the file description !");
  ConsoleLineEnd();
  SendCharToCaller(10);
  SendCharToCaller(13);
  ConsoleLineEnd();
  Delay(1000);
}

void AskAutoLogOff() {
  for (;;) {
    ShowAutoLogOffNote();
    ComFlushRx(Session.PortNumber);
    uint8_t key = WaitForKey();
    if (key == 'N' || key == 'n') {
      ComFlushRx(Session.PortNumber);
      EchoAnswer(key);
      ConsoleLineEnd();
      Session.AutoLogOffChosen = false;
      SendCharToCaller(10);
      return;
    }
    if (key == 'Y' || key == 'y') {
      EchoAnswer(key);
      ConsoleLineEnd();
      Session.AutoLogOffChosen = true;
      SendToCaller(kBlankLine);
      return;
    }
    SendCharToCaller(7);
    EchoAnswer(key);
  }
}

void AutoLogOff() {
  if (Session.PortNumber != 0) CheckCarrier();
  ShowAutoLogOffBanner();
  ShowAbortGoodbyePrompt();
  LogOffCountdown();
}
