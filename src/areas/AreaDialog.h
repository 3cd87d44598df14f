#pragma once
// The area change dialogue and its security check.
#include <cstdint>

void ShowAreaList();
void PromptAreaNumber();
void CurrentAreaLine();

// What the caller typed at an area screen: nothing, "?", or a number of one
// or two digits.
struct AreaEntry {
  enum Kind { kEmpty, kHelp, kNumber } kind = kEmpty;
  int16_t number = 0;
};
AreaEntry ReadAreaNumber();

// Whether SelectArea took the number (switched or refused the area) or
// rejected it as out of range.
enum class AreaSelection { kTaken, kOutOfRange };
AreaSelection SelectArea(int16_t number);
