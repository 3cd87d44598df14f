#include "transfer/Verify.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(VerifyTest, TitleCaseOfDescriptions) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"new GAME for dos", "New Game For Dos"},
      {"mY  fiLE", "My  file"},              // two blanks keep the next word lower case
      {"\\for SYSOP eyes", "\\for Sysop Eyes"},  // a backslash first is kept as it is
      {"2ND-rate v1.0 TOOLS", "2nd-rate V1.0 Tools"},
  };
  for (const Case& c : cases) {
    TransferFileInfo info;
    info.Description = c.in;
    TitleCaseDescription(info);
    EXPECT_EQ(std::string(info.Description), c.out) << c.in;
  }
}

}  // namespace
