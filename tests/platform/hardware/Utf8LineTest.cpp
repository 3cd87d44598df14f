#include "platform/hardware/Utf8Line.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/ConsoleCodec.h"
#include "support/Utf8.h"

namespace {

int64_t fakeNowUs = 0;
int64_t FakeNow() { return fakeNowUs; }

// The line below: what was sent on, what the caller typed, whether lent.
struct Below {
  std::string sent;
  std::deque<uint8_t> typed;
  int lent = 0;
};

class FakeLine final : public Line {
 public:
  explicit FakeLine(Below* below) : below_(below) {}
  void ModemControl(uint8_t) override {}
  uint8_t StatusLines() override { return UART_MSR_DCD; }
  bool Receive(uint8_t* byte) override {
    if (below_->typed.empty()) return false;
    *byte = below_->typed.front();
    below_->typed.pop_front();
    return true;
  }
  bool CanSend() override { return true; }
  void Send(uint8_t byte) override { below_->sent.push_back(static_cast<char>(byte)); }
  int Lend() override {
    ++below_->lent;
    return 7;
  }

 private:
  Below* below_;
};

struct Rig {
  explicit Rig(bool detect = false) : line(std::make_unique<FakeLine>(&below), detect, FakeNow) {
    fakeNowUs = 1000000;
  }
  void Send(std::string_view bytes) {
    for (char c : bytes) line.Send(static_cast<uint8_t>(c));
  }
  std::string Typed(std::string_view bytes) {
    for (char c : bytes) below.typed.push_back(static_cast<uint8_t>(c));
    std::string keys;
    for (uint8_t key; line.Receive(&key);) keys.push_back(static_cast<char>(key));
    return keys;
  }
  Below below;
  Utf8Line line;
};

TEST(Utf8Line, TheDoorsCp437GoesOutAsUtf8) {
  struct Case {
    std::string cp437, utf8;
  };
  const Case cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"caf\x82 \x8E", "caf\u00E9 \u00C4"},
      {"\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"\x1b[1;35mA\x07\x08", "\x1b[1;35mA\x07\x08"},  // controls below 128 as they are
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Send(c.cp437);
    EXPECT_EQ(rig.below.sent, c.utf8) << c.cp437;
  }
  // Every byte above 127 comes out as well-formed UTF-8 that names it (in
  // two rows of 64, so that no row end comes between).
  Rig rig;
  for (int c = 128; c < 256; ++c) {
    if (c == 192) rig.line.Send('\r');
    rig.line.Send(static_cast<uint8_t>(c));
  }
  rig.below.sent.erase(rig.below.sent.find('\r'), 1);
  std::u32string chars;
  ASSERT_TRUE(DecodeUtf8(rig.below.sent, &chars));
  ASSERT_EQ(chars.size(), 128u);
  for (int c = 128; c < 256; ++c) EXPECT_EQ(UnicodeToCp437(chars[c - 128]), c) << c;
}

// The screen is the door's on any terminal: a clear homes the cursor first
// and is on black, in the PC's grey until the door sets a colour; a colour
// escape that resets the background sets black again; a row that goes on
// past column 80 gets a line end there.
TEST(Utf8Line, TheLineKeepsTheDoorsScreenAtAnySizeAndBackground) {
  const std::string grey = "\x1b[0;37;40m\x1b[H\x1b[2J";
  const std::string black = "\x1b[40m\x1b[H\x1b[2J";
  const std::string row(80, '=');
  struct Case {
    std::string sent, out;
  };
  const Case cases[] = {
      {"\x1b[2J", grey},
      {"a\x1b[2Jb\x1b[0;32mc\x1b[2J", "a" + grey + "b\x1b[0;32;40mc" + black},
      {"\x1b\x1b[2J", "\x1b" + grey},
      {"\x1b[1;37mA\x1b[0mB\x1b[mC\x1b[0;35mD", "\x1b[1;37mA\x1b[0;40mB\x1b[0;40mC\x1b[0;35;40mD"},
      {"\x1b[2K\x1b[0m\x1b[", "\x1b[2K\x1b[0;40m"},  // the last prefix waits for more
      {"\x1b[2\xB0", "\x1b[2\u2591"},
      // Rows: column 80 filled and more text is a line end; a CR, a LF, a
      // bell, a colour or a clear there is none.
      {row + "ab", row + "\r\nab"},
      {row + "\r" + row + "\n\r", row + "\r" + row + "\n\r"},
      {row + "\x07\x1b[0;31m\xB0", row + "\x07\x1b[0;31;40m\r\n\u2591"},
      {row + "\x1b[2J" + row, row + grey + row},
      {std::string(79, ' ') + "\b\bxyz", std::string(79, ' ') + "\b\bxyz"},
      {std::string(70, ' ') + "\t\tx", std::string(70, ' ') + "\t\tx"},
      {"\x1b[5;75Habcdefg", "\x1b[5;75Habcdef\r\ng"},
      {"\x1b[1;999Hab", "\x1b[1;999Ha\r\nb"},  // past the last column: on it
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Send(c.sent);
    EXPECT_EQ(rig.below.sent, c.out) << c.sent;
  }
}

TEST(Utf8Line, AHeldEscapeGoesOnOnceTheDoorStopsSending) {
  Rig rig;
  rig.line.Format(12, 0x03);  // 9,600 bps: a character takes about 1 ms
  rig.Send("\x1b[");
  fakeNowUs += 5000;
  rig.line.Service(true);
  EXPECT_EQ(rig.below.sent, "") << "still within the wait for the rest of a clear screen";
  fakeNowUs += 20000;
  rig.line.Service(true);
  EXPECT_EQ(rig.below.sent, "\x1b[");
  // The rest of it comes late: it goes on as it is, and fills no columns
  // of the row that follows.
  const std::string row(80, '-');
  rig.Send("0;32m" + row + "\r");
  EXPECT_EQ(rig.below.sent, "\x1b[0;32m" + row + "\r");
  rig.below.sent.clear();

  // Lending the line sends on what is held first; the program's bytes are
  // its own business.
  rig.Send("\x1b");
  EXPECT_EQ(rig.line.Lend(), 7);
  EXPECT_EQ(rig.below.lent, 1);
  EXPECT_EQ(rig.below.sent, "\x1b");
}

TEST(Utf8Line, TypedUtf8BecomesItsCp437ByteOrNothing) {
  struct Case {
    std::string typed, keys;
  };
  const Case cases[] = {
      {"Ab1\r\x7f", "Ab1\r\x7f"},
      {"\xC3\xA9", "\x82"},                      // e acute
      {"\xE2\x94\x80\xE2\x96\x91", "\xC4\xB0"},  // box line, light shade
      {"\xE2\x98\xBA", ""},                      // a smiley is CP437's glyph of 1, but no key
      {"\xF0\x9F\x98\x80x", "x"},                // outside CP437
      {"\xC1\x81\xE0\x81\x81", ""},              // overlong forms of "A"
      {"\xED\xA0\x80", ""},                      // a surrogate
      {"\xC3Q", "Q"},                            // cut short by an ordinary key
      {"\xA9\xFF\xF8", ""},                      // stray continuation, bytes UTF-8 never uses
  };
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_EQ(rig.Typed(c.typed), c.keys) << c.typed;
  }
  // A character split between two reads of the line.
  Rig rig;
  EXPECT_EQ(rig.Typed("\xC3"), "");
  EXPECT_EQ(rig.Typed("\xBC"), "\x81");
}

// An `auto` line asks before the door's first byte and decides by the
// answer; keys typed meanwhile reach the door, the answer does not.
TEST(Utf8Line, AnAutoLineAsksTheTerminalAndDecidesByItsAnswer) {
  struct Case {
    const char* name;
    std::string answer;     // what the terminal sends back, with keys typed around it
    int64_t answerAfterUs;  // when it comes
    bool utf8;
    std::string keys;
  };
  const std::string probe(Utf8Line::kProbe);
  const Case cases[] = {
      {"UTF-8 terminal", "\x1b[5;1Rx\x1b[5;2R", 3000, true, "x"},
      {"CP437 terminal", "\x1b[5;1R\x1b[A\x1b[5;3R", 3000, false, "\x1b[A"},
      {"no answer", "", 0, false, ""},
      {"an answer after the wait", "\x1b[7;1R\x1b[7;2Rq", 1500000, false, "q"},
      {"a broken answer", "\x1b[5;R\x1b[;2R", 3000, false, "\x1b[5;R\x1b[;2R"},
  };
  for (const Case& c : cases) {
    Rig rig(true);
    EXPECT_TRUE(rig.line.CanSend());
    rig.line.Send(0xB0);  // the door's first byte
    EXPECT_EQ(rig.below.sent, probe) << c.name << ": nothing of the door's before the question";
    EXPECT_FALSE(rig.line.CanSend())
        << c.name << ": the transmitter is held while the answer is awaited";
    const int64_t asked = fakeNowUs;
    std::string keys;
    bool answered = c.answer.empty();
    for (int64_t t = 0; t <= 2000000; t += 1000) {
      fakeNowUs = asked + t;
      if (!answered && t >= c.answerAfterUs) {
        for (char b : c.answer) rig.below.typed.push_back(static_cast<uint8_t>(b));
        answered = true;
      }
      rig.line.Service(true);
      for (uint8_t key; rig.line.Receive(&key);) keys.push_back(static_cast<char>(key));
    }
    EXPECT_EQ(rig.line.Translating(), c.utf8) << c.name;
    EXPECT_TRUE(rig.line.CanSend()) << c.name;
    EXPECT_EQ(rig.below.sent, probe + "\r\x1b[K" + (c.utf8 ? "\u2591" : "\xB0")) << c.name;
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

TEST(Utf8Line, AnAutoLineNeverAnsweredGoesOnAsCp437AfterOneSecond) {
  Rig rig(true);
  rig.Send("\x1b[2J\x82");
  const int64_t asked = fakeNowUs;
  fakeNowUs = asked + Utf8Line::kProbeWaitUs - 1000;
  rig.line.Service(true);
  EXPECT_FALSE(rig.line.CanSend()) << "still waiting";
  fakeNowUs = asked + Utf8Line::kProbeWaitUs;
  rig.line.Service(true);
  EXPECT_EQ(rig.below.sent, std::string(Utf8Line::kProbe) + "\r\x1b[K\x1b[2J\x82");
  // An Esc the caller types is the door's, once the time for a late answer is over.
  fakeNowUs = asked + Utf8Line::kLateAnswerUs;
  rig.line.Service(true);
  EXPECT_EQ(rig.Typed("\x1b"), "\x1b");
}

}  // namespace
