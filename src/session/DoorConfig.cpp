/*
 * Fills the shared Config from the settings file, where a line's position alone decides its field.
 * A DOS error on open, read or close ends the door through Check, while a bad ratio is only
 * reported on the console. ReadDoorInfo picks its file by Config.DoorType, so this has to run
 * first.
 */
#include "session/DoorConfig.h"

#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"

namespace {

constexpr const char* kConfigName = "Corvane.cfg";
constexpr std::size_t kLineWidth = 30;
constexpr int kLineCount = 10;

using ConfigLine = BoundedText<kLineWidth>;

void Check(int error) { CheckDos(error, "ReadDoorConfig", kConfigName); }

ConfigLine ReadConfigLine(DosTextReader& file) {
  char text[kLineWidth];
  std::size_t length = 0;
  Check(file.ReadLine(text, kLineWidth, &length));
  return ConfigLine(std::string_view(text, length));
}

// The match is exact: "y", "Yes" and "Y " all count as no.
bool IsYes(std::string_view line) { return line == "Y"; }

}  // namespace

void ReadDoorConfig() {
  DosTextReader file;
  Check(file.Open(kConfigName));
  ConfigLine lines[kLineCount];
  for (ConfigLine& line : lines) line = ReadConfigLine(file);

  int32_t ratio = 0;
  // Only the first two characters count: "100" gives 10, and "5 " fails because ConvertNumber
  // takes no trailing blank.
  if (!ConvertNumber(lines[6].View().substr(0, 2), &ratio)) {
    ConsoleWrite(" Tratio Error in Numeric Conversion");
    ConsoleLineEnd();
  }
  Config.RatioLimit = static_cast<int16_t>(ratio);

  Config.BbsName = lines[0];
  Config.Line2 = lines[1];
  Config.BbsDir = lines[2];
  Config.DoorDir = lines[3];
  Config.UploadListDir = lines[4];
  Config.LogTransfers = IsYes(lines[5]);
  Config.LogoffAllowed = IsYes(lines[7]);
  Config.TitleCaseDescriptions = IsYes(lines[8]);
  Config.DoorType = lines[9];

  ConsoleWrite(DecimalText(Config.RatioLimit));
  ConsoleLineEnd();
  Check(file.Close());
}
