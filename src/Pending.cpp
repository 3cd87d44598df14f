// Weak stand-ins for routines that other parts of the tree provide, so that
// every part links and can be tested while the tree is being built. A real
// definition anywhere replaces its stand-in; reaching a stand-in aborts.
#include <cstdio>
#include <cstdlib>
#include "areas/AreaDialog.h"
#include "areas/FileArea.h"
#include "listing/Listing.h"
#include "menus/Menus.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "platform/HardwareModel.h"
#include "platform/MachineConfig.h"
#include "platform/PcHardware.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/DoorInfo.h"
#include "session/Numbers.h"
#include "session/RunTimeError.h"
#include "session/Screens.h"
#include "session/SessionState.h"
#include "session/Startup.h"
#include "terminal/CallerLog.h"
#include "transfer/Bimodem.h"
#include "transfer/Limits.h"
#include "transfer/TransferLog.h"
#include "transfer/XferLogRecord.h"
#include "terminal/Colors.h"
#include "terminal/Input.h"
#include "terminal/Output.h"

#define WEAK __attribute__((weak))

[[noreturn]] static void Pending(const char* name) {
  std::fprintf(stderr, "corvane: %s is not built yet\n", name);
  std::abort();
}
// A whole function body, braces included, which is why the lines that use it end without a
// semicolon. __func__ is expanded inside each function, so reaching ComOpen prints "corvane:
// ComOpen is not built yet".
#define PENDING { Pending(__func__); }

WEAK void ConsoleWrite(std::string_view) PENDING
WEAK void ConsoleWriteChar(char) PENDING
WEAK void ConsoleLineEnd() PENDING
WEAK void ConsoleClear() PENDING
WEAK void ConsoleSetColor(uint8_t) PENDING
WEAK void ConsoleNormal() PENDING
WEAK bool ConsoleKeyWaiting() PENDING
WEAK uint8_t ConsoleReadKey() PENDING
WEAK void ConsoleTone(unsigned, unsigned) PENDING
WEAK void ConsoleSuspend() PENDING
WEAK void ConsoleResume() PENDING

WEAK TimeOfDay GetTimeOfDay() PENDING
WEAK DosDate GetDate() PENDING
WEAK uint32_t PackDosDateTime(const DosDate&, const TimeOfDay&) PENDING
WEAK void Delay(unsigned) PENDING
WEAK void Relax() PENDING
WEAK void IdleYield() PENDING

WEAK uint8_t PortIn(uint16_t) PENDING
WEAK void PortOut(uint16_t, uint8_t) PENDING
WEAK void DisableInterrupts() PENDING
WEAK void EnableInterrupts() PENDING
WEAK InterruptVector GetVector(uint8_t) PENDING
WEAK void SetVector(uint8_t, InterruptVector) PENDING

WEAK void PlatformStart() PENDING
WEAK void PlatformExit(int) PENDING

WEAK bool DosFilesInit(const MachineConfig&, std::string*) PENDING
WEAK int DosChangeDir(std::string_view) PENDING
WEAK int DosChangeDrive(char) PENDING
WEAK char DosCurrentDrive() PENDING
WEAK int DosAppend(std::string_view, std::string_view) PENDING
WEAK DosTextReader::~DosTextReader() {}
// The destructors of the file classes have empty bodies instead of PENDING, so an object that is
// created and dropped unused does no harm; the abort comes with the first real operation.
WEAK int DosTextReader::Open(std::string_view) PENDING
WEAK int DosTextReader::ReadLine(char*, std::size_t, std::size_t*) PENDING
WEAK int DosTextReader::ReadChars(char*, std::size_t, std::size_t*) PENDING
WEAK int DosTextReader::ReadInteger(int32_t*) PENDING
WEAK int DosTextReader::SkipLine() PENDING
WEAK bool DosTextReader::Eof() PENDING
WEAK int DosTextReader::Close() PENDING
WEAK DosTextWriter::~DosTextWriter() {}
WEAK int DosTextWriter::Create(std::string_view) PENDING
WEAK int DosTextWriter::Write(std::string_view) PENDING
WEAK int DosTextWriter::WriteLine(std::string_view) PENDING
WEAK int DosTextWriter::Close() PENDING
WEAK DosFileReader::~DosFileReader() {}
// __func__ leaves out the class: this Open and DosTextReader::Open both report just "Open", and a
// Close may belong to any of the three file classes. A stack trace tells them apart.
WEAK int DosFileReader::Open(std::string_view) PENDING
WEAK int DosFileReader::Size(uint32_t*) PENDING
WEAK int DosFileReader::Read(void*, std::size_t, std::size_t*) PENDING
WEAK int DosFileReader::Close() PENDING
WEAK int DosFindFirst(std::string_view, DosFindResult*) PENDING
WEAK int DosExec(std::string_view, std::string_view) PENDING

WEAK bool ParseMachineConfig(const std::string&, MachineConfig*, std::string*) PENDING
WEAK const MachineConfig& Machine() PENDING
WEAK bool HardwareInit(const MachineConfig&, std::string*) PENDING
WEAK void HardwareService() PENDING
WEAK int HardwarePollFds(struct pollfd*, int, int*) PENDING
WEAK int HardwareLendLine() PENDING
WEAK void HardwareReturnLine() PENDING
WEAK void HardwareShutdown() PENDING

WEAK void ComInit() PENDING
WEAK void ComOpen(uint8_t, uint16_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t) PENDING
WEAK void ComSetBaud(uint8_t, uint16_t) PENDING
WEAK void ComSetLine(uint8_t, uint8_t, uint8_t, uint8_t) PENDING
WEAK void ComClose(uint8_t, bool) PENDING
WEAK void ComPutByte(uint8_t, uint8_t) PENDING
WEAK void ComPutString(uint8_t, std::string_view) PENDING
WEAK uint8_t ComGetByte(uint8_t) PENDING
WEAK uint8_t ComPeekByte(uint8_t) PENDING
WEAK void ComInjectByte(uint8_t, uint8_t) PENDING
WEAK uint16_t ComRxCount(uint8_t) PENDING
WEAK uint16_t ComTxCount(uint8_t) PENDING
WEAK void ComFlushRx(uint8_t) PENDING
WEAK void ComFlushTx(uint8_t) PENDING
WEAK bool ComCarrier(uint8_t) PENDING
WEAK uint8_t ComModemStatus(uint8_t) PENDING
WEAK void ComSetIrqMask(uint8_t, uint8_t) PENDING
WEAK void ComIsr() PENDING
WEAK void ModemLineInit() PENDING
WEAK ModemLine* ModemLineLookup(uint8_t) PENDING
WEAK bool ComToggleLines(uint8_t, uint8_t) PENDING

WEAK void ReadDoorConfig() PENDING
WEAK void ReadDoorInfo() PENDING
WEAK void WriteDoorInfo() PENDING
WEAK bool ConvertNumber(std::string_view, int32_t*) PENDING
WEAK void RunTimeError(int, std::string_view) PENDING
WEAK void RunTimeErrorAt(int, std::string_view, std::string_view) PENDING
WEAK void DoorMain() PENDING
WEAK void ApplyOpenRate() PENDING
WEAK void RecordSessionStart() PENDING
WEAK void ReturnToBbs() PENDING

WEAK void ReadAreaLine(DosTextReader&, FileArea*) PENDING
WEAK void LoadDefaultArea() PENDING
WEAK void CountAreas() PENDING
WEAK void WriteAreaPathList() PENDING

WEAK BoundedText<20> AnsiColor(ColorIndex) PENDING
WEAK void SetLocalColor(ColorIndex) PENDING
WEAK void SendColorToCaller(std::string_view) PENDING
WEAK void SendToCaller(std::string_view) PENDING
WEAK void SendDataToCaller(std::string_view) PENDING
WEAK void SendCharToCaller(uint8_t) PENDING
WEAK void ClearCallerScreen() PENDING
WEAK void DrainOutput() PENDING
WEAK Text255 PadRight(std::string_view, std::size_t) PENDING
WEAK Text255 TrimRight(std::string_view) PENDING
WEAK void CtsWait() PENDING
WEAK void LineEndPause() PENDING
WEAK void ShowPiece(uint8_t, std::string_view, std::string_view) PENDING

WEAK double ElapsedSeconds(const TimeOfDay&, const TimeOfDay&) PENDING
WEAK void IdleCheck() PENDING
WEAK void IdleCheckReport() PENDING
WEAK void ReportToSysop() PENDING
WEAK void TimeoutEnding() PENDING
WEAK uint8_t WaitForKey(bool) PENDING
WEAK void PromptEnter() PENDING
WEAK void WaitForEnter() PENDING
WEAK void LocalKeyWait() PENDING
WEAK void CheckCarrier() PENDING
WEAK void CarrierLostEnding() PENDING
WEAK int32_t PackedNow() PENDING
WEAK int32_t DeadlineIn(uint16_t) PENDING
WEAK bool BeforeDeadline(int32_t) PENDING

WEAK void AppendCallersLog(std::string_view, std::size_t) PENDING
WEAK void ChangeToDir(std::string_view, std::string_view) PENDING
WEAK void ChangeToDoorDir(std::string_view) PENDING

WEAK void WelcomeScreen() PENDING
WEAK void GoodbyeScreen() PENDING
WEAK void CheckDailyDownloads() PENDING
WEAK void CheckRatio() PENDING
WEAK void ShowTimeOnline() PENDING
WEAK void ShowOutOfTime() PENDING
WEAK BoundedText<79> XferLogRecord::Path() const PENDING
WEAK BoundedText<80> XferLogRecord::Description() const PENDING
WEAK bool ReadXferLogRecord(DosFileReader&, XferLogRecord*) PENDING
WEAK void ProcessTransferLog() PENDING
WEAK bool RunBimodem() PENDING
WEAK void TruncateTransferLog() PENDING
WEAK void RunMenus() PENDING
WEAK void HelpPromptLine() PENDING
WEAK void EchoMenuKey(uint8_t) PENDING
WEAK void LogOffFromMenu() PENDING
WEAK void ListAreaFiles() PENDING
WEAK void ShowAreaList() PENDING
WEAK void PromptAreaNumber() PENDING
WEAK void CurrentAreaLine() PENDING

// Weak stand-ins for the shared records, until their owners define them.
WEAK SessionState Session;
WEAK DoorConfig Config;
// Static storage starts zeroed, so every entry is null at first. A non-null entry marks an open
// port, which is how the fuzz rig finds what it has to close after a run.
WEAK ComPort* ComPorts[kComPortCount];
// The port number is the index, so entry 0 is only a filler. Ports 5 to 8 repeat the addresses of
// 1 to 4: port 6 gives 0x2F8, as port 2 does. The extern is needed because a const at namespace
// scope is otherwise local to its file, and a weak symbol must be visible outside it.
WEAK extern const uint16_t ComBaseTable[kComPortCount] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
// Indexed like ComBaseTable, so the two must keep the same order: port 3 is 0x3E8 on IRQ 4, which
// it shares with port 1.
WEAK extern const uint8_t ComIrqTable[kComPortCount] = {0, 4, 3, 4, 3, 4, 3, 4, 3};
// Bits for the UART's line control register, where bit 3 turns parity on and bit 4 makes it even:
// none, even, odd. With 8 data bits (0x03), entry 1 gives 0x1B.
WEAK extern const uint8_t ComParityTable[3] = {0x00, 0x18, 0x08};
// A variable's symbol carries no type, so the linker would not notice a real definition with
// another size than 17.
WEAK BoundedText<17> LastColor;
