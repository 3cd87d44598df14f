// The packed DOS date and time, as directory entries and the door's
// deadlines carry it.
#include "platform/Clock.h"

// Date: bits 15-9 years since 1980, 8-5 month, 4-0 day. Time: bits 15-11
// hours, 10-5 minutes, 4-0 seconds halved.
uint32_t PackDosDateTime(const DosDate& date, const TimeOfDay& time) {
  uint32_t years = date.year < 1980 ? 0 : (date.year - 1980u) & 0x7F;
  uint32_t packedDate = (years << 9) | ((date.month & 0x0Fu) << 5) | (date.day & 0x1Fu);
  uint32_t packedTime =
      ((time.hour & 0x1Fu) << 11) | ((time.minute & 0x3Fu) << 5) | ((time.second / 2u) & 0x1Fu);
  return (packedDate << 16) | packedTime;
}
