// The file-list line and the two sysop-only blocks of a credited upload.
#include "transfer/FileList.h"

#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/DoorConfig.h"
#include "session/DoorDirs.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kSysopLineCut = 60;

BoundedText<8> DateText(const TransferFileInfo& info) {
  BoundedText<8> date(info.MonthText);
  date += "-";
  date += info.DayText;
  date += "-";
  date += info.YearText;
  return date;
}

template <std::size_t N>
void AddLine(BoundedText<N>& block, std::string_view line, std::size_t cut = 80) {
  block += line.substr(0, cut);
  block += kLineEnd;
}

}  // namespace

void FormatEntryFields(TransferFileInfo& info) {
  info.NameText.Resize(12);
  if (info.SizeText.Length() < 7) {
    BoundedText<6> digits(std::string(6 - info.SizeText.Length(), ' '));
    digits += info.SizeText;
    BoundedText<11> grouped(digits.View().substr(0, 3));
    grouped += ",";
    grouped += digits.View().substr(3);
    info.SizeText = grouped;
  }
  if (info.MonthText.Length() == 1) info.MonthText = "0" + std::string(info.MonthText);
  if (info.DayText.Length() == 1) info.DayText = "0" + std::string(info.DayText);
}

BoundedText<80> FileListEntryLine(const TransferFileInfo& info) {
  BoundedText<80> line(info.NameText);
  line += "  ";
  line += info.SizeText;
  line += "  ";
  line += DateText(info);
  line += "  ";
  line += info.Description;
  return line;
}

SysopBlockText SysopBlock(const TransferFileInfo& info, bool forCallersLog) {
  const std::string_view frame = forCallersLog ? "        " : "    ";
  const std::string_view inner = forCallersLog ? "            " : "        ";

  BoundedText<80> fileLine(inner);
  fileLine += info.NameText;
  fileLine += " ";
  fileLine += info.SizeText;
  fileLine += " ";
  fileLine += DateText(info);

  BoundedText<80> descriptionLine(inner);
  descriptionLine += info.Description;

  SysopBlockText block;
  AddLine(block, "  ");
  AddLine(block, std::string(frame) + ">>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<");
  AddLine(block, fileLine, kSysopLineCut);
  AddLine(block, descriptionLine, kSysopLineCut);
  AddLine(block, std::string(frame) + (forCallersLog ? ">>>>>_________ USING CORVANE ______<<<<<"
                                                     : ">>>>>_______ USING CORVANE ________<<<<<"));
  AddLine(block, "  ");
  return block;
}

void AppendFileListEntry(TransferFileInfo& info) {
  FormatEntryFields(info);
  BoundedText<82> line(FileListEntryLine(info));
  line += kLineEnd;
  ChangeToDir(Config.UploadListDir, "AppendFileListEntry");
  CheckDos(DosAppend("Sffiles.bbs", line), "AppendFileListEntry", "Sffiles.bbs");
  ChangeToDoorDir("AppendFileListEntry");
}

void LogSysopUpload(TransferFileInfo& info) {
  FormatEntryFields(info);
  const SysopBlockText callersBlock = SysopBlock(info, true);
  const SysopBlockText sysopBlock = SysopBlock(info, false);
  ChangeToDir(Config.BbsDir, "LogSysopUpload");
  CheckDos(DosAppend("Callers.log", callersBlock), "LogSysopUpload", "Callers.log");
  CheckDos(DosAppend("Heysysop.log", sysopBlock), "LogSysopUpload", "Heysysop.log");
  ChangeToDoorDir("LogSysopUpload");
}
