#pragma once
// A caller who keeps the call up but takes nothing would hold the node for
// ever: a line that has taken no byte for three minutes while bytes wait
// for it (a peer that stopped reading, a modem holding clear-to-send low)
// is given up on, and shows no carrier from then on, as after a hang-up.
#include <cstdint>

class LineStall {
 public:
  static constexpr int64_t kLimitUs = int64_t{180} * 1000000;

  // Bytes wait for the line and it took none: the three minutes run from
  // the first such moment.
  void Waiting(int64_t nowUs) {
    if (sinceUs_ < 0) sinceUs_ = nowUs;
  }
  // The line took bytes, or nothing waits for it.
  void Moving() { sinceUs_ = -1; }
  bool IsWaiting() const { return sinceUs_ >= 0; }
  // Once given up on, a line stays given up on.
  bool GivenUp(int64_t nowUs) {
    if (sinceUs_ >= 0 && nowUs - sinceUs_ >= kLimitUs) givenUp_ = true;
    return givenUp_;
  }

 private:
  int64_t sinceUs_ = -1;
  bool givenUp_ = false;
};
