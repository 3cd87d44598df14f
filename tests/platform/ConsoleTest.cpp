/*
 * Checks the two halves of the console's translation between a modern terminal and a PC screen and
 * keyboard. A decoder is fed raw bytes with the time of their arrival and gives back key codes one
 * at a time, where an extended key is a 0 followed by its scan code. A writer turns code page 437
 * text and PC colours into terminal output and keeps track of the column, so that it can wrap at
 * 80. Time is passed in by the tests, so the waits are exact and nothing sleeps.
 */
#include "platform/ConsoleCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Empties the decoder as it stands at the given time. A key is taken only after KeyWaiting has
// said there is one, and bytes of an unfinished sequence stay behind.
std::vector<int> Keys(KeyDecoder& decoder, uint64_t nowMs) {
  std::vector<int> keys;
  while (decoder.KeyWaiting(nowMs)) keys.push_back(decoder.TakeKey());
  return keys;
}
// Starts a new writer for each text, so it begins in the first column and nothing carries over.
std::string Shown(std::string_view cp437, bool cp437Terminal = false) {
  TeletypeWriter writer(cp437Terminal);
  std::string out;
  writer.Write(cp437, &out);
  return out;
}
}  // namespace

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"\x1b[A", {0, 72}},
      {"\x1b[B", {0, 80}},
      {"\x1b[C", {0, 77}},
      {"\x1b[D", {0, 75}},
      {"\x1bOA", {0, 72}},
      {"\x1b[H", {0, 71}},
      {"\x1b[F", {0, 79}},
      {"\x1b[1~", {0, 71}},
      {"\x1b[4~", {0, 79}},
      {"\x1b[5~", {0, 73}},
      {"\x1b[6~", {0, 81}},
      {"\x1b[2~", {0, 82}},
      {"\x1b[3~", {0, 83}},
      {"\x1bOP", {0, 59}},
      {"\x1bOS", {0, 62}},
      {"\x1b[11~", {0, 59}},
      {"\x1b[15~", {0, 63}},
      {"\x1b[17~", {0, 64}},
      {"\x1b[21~", {0, 68}},
      {"\x1b[23~", {0, 133}},
      {"\x1b[24~", {0, 134}},
      {"\x1b[[A", {0, 59}},
      {"\x1b[[E", {0, 63}},
      {"\x1b[1;5C", {0, 77}},  // a modifier is ignored
      {"\x1b[3;2~", {0, 83}},
      {"\x7f", {8}},
      {"\b", {8}},
      {"\r", {13}},
      {"a\x1b[Zb", {'a', 'b'}},  // an unknown sequence is dropped
      {"\x1bx", {27, 'x'}},      // Esc, then a key of its own
      {"Y\x1b[Bn", {'Y', 0, 80, 'n'}},
  };
  for (const Case& c : cases) {
    // A new decoder for each case keeps leftover bytes of one from joining the next.
    KeyDecoder decoder(true);
    decoder.Feed(c.bytes, 1000);
    // The first byte is skipped in the message, since for most cases it is an escape.
    EXPECT_EQ(Keys(decoder, 1000), c.keys) << "bytes: " << c.bytes + 1;
  }
}

TEST(KeyDecoder, ALoneEscapeWaitsForTheRestOfASequence) {
  KeyDecoder decoder(true);
  decoder.Feed("q\x1b", 1000);
  // The escape is 10 ms old and still held back, which needs kEscWaitMs to be more than 10.
  EXPECT_EQ(Keys(decoder, 1010), std::vector<int>{'q'});
  decoder.Feed("[A", 1020);  // the sequence came in two reads
  EXPECT_EQ(Keys(decoder, 1020), (std::vector<int>{0, 72}));
  decoder.Feed("\x1b", 2000);
  EXPECT_TRUE(Keys(decoder, 2000 + KeyDecoder::kEscWaitMs - 1).empty());
  // The wait is over when exactly kEscWaitMs have passed, and the escape then counts as a key of
  // its own.
  EXPECT_EQ(Keys(decoder, 2000 + KeyDecoder::kEscWaitMs), std::vector<int>{27});
}

TEST(KeyDecoder, CharactersTypedOnAUtf8TerminalAreTheirCp437Bytes) {
  KeyDecoder decoder(true);
  decoder.Feed("\u00e9t\u00e9 \u2591\u20ac", 0);
  // The euro sign has no place in code page 437 and becomes a question mark.
  EXPECT_EQ(Keys(decoder, 0), (std::vector<int>{0x82, 't', 0x82, ' ', 0xB0, '?'}));
  decoder.Feed("\xC3", 100);  // the rest of the character is still on its way
  EXPECT_TRUE(Keys(decoder, 100).empty());
  decoder.Feed("\xA9", 101);
  EXPECT_EQ(Keys(decoder, 101), std::vector<int>{0x82});

  // With the second argument false the bytes are taken as code page 437 already, so 0x82 is a key
  // and not part of a UTF-8 character.
  KeyDecoder cp437(true, false);
  cp437.Feed("\x82\xB0", 0);
  EXPECT_EQ(Keys(cp437, 0), (std::vector<int>{0x82, 0xB0}));
}

TEST(KeyDecoder, BytesNotFromATerminalAreKeysAsTheyAre) {
  KeyDecoder decoder(false);
  decoder.Feed("\x1b[A\x7f\n", 0);
  EXPECT_EQ(Keys(decoder, 0), (std::vector<int>{27, '[', 'A', 127, 10}));
}

TEST(KeyDecoder, AFullBufferTakesNoMore) {
  KeyDecoder decoder(false);
  // The ten bytes beyond the capacity are dropped, and those already held are kept.
  decoder.Feed(std::string(KeyDecoder::kCapacity + 10, 'k'), 0);
  EXPECT_EQ(decoder.Room(), 0u);
  EXPECT_EQ(Keys(decoder, 0).size(), KeyDecoder::kCapacity);
  EXPECT_EQ(decoder.Room(), KeyDecoder::kCapacity);
}

TEST(KeyDecoder, KeysTakenWhileMoreArriveKeepTheirOrderAndFreeTheirRoom) {
  KeyDecoder decoder(false);
  std::string typed;
  // Gives 1 to 250 and then 1 to 50, so lost or swapped bytes show up in the comparison.
  for (int i = 0; i < 300; ++i) typed.push_back(static_cast<char>(1 + i % 250));
  decoder.Feed(std::string_view(typed).substr(0, 200), 0);
  std::vector<int> taken;
  for (int i = 0; i < 100 && decoder.KeyWaiting(0); ++i) taken.push_back(decoder.TakeKey());
  // 200 bytes went in and 100 were taken, so 100 still occupy the buffer.
  EXPECT_EQ(decoder.Room(), KeyDecoder::kCapacity - 100);
  decoder.Feed(std::string_view(typed).substr(200), 0);
  for (int key : Keys(decoder, 0)) taken.push_back(key);
  std::vector<int> expected;
  // Where char is signed, 250 would turn into -6 without the cast.
  for (char c : typed) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(decoder.Room(), KeyDecoder::kCapacity);
}

TEST(TeletypeWriter, Cp437IsShownAsItsUnicodeCharacters) {
  struct Case {
    const char* cp437;
    const char* utf8;
  };
  const Case cases[] = {
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"\xDB\xB0\xB2", "\u2588\u2591\u2593"},
      {"\x01", "\u263A"},
      {"\x1b", "\u2190"},
      {"\x0c", "\u2640"},
      {"\x09", "\u25CB"},
      {"\x7f", "\u2302"},
      {"\x80\x9b", "\u00C7\u00A2"},
      {"\xE1\xFE", "\u00DF\u25A0"},
      {"Files", "Files"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.cp437), c.utf8) << c.utf8;
  // A zero byte would end a C string, so it can't stand in the table and is built by length.
  EXPECT_EQ(Shown(std::string(1, '\0')), " ");
}

TEST(TeletypeWriter, OnlyBellBackspaceLineFeedAndReturnAct) {
  EXPECT_EQ(Shown("ab\bc\r\n\a"), "ab\bc\r\n\a");
  EXPECT_EQ(Shown("\b"), "") << "back at the first column stays there";
  // No byte of the door's data reaches the terminal as an escape.
  EXPECT_EQ(Shown("\x1b[2J").find('\x1b'), std::string::npos);
}

TEST(TeletypeWriter, WritingTheEightiethColumnWrapsAtOnce) {
  TeletypeWriter writer(false);
  std::string out;
  writer.Write(std::string(80, '-'), &out);
  EXPECT_EQ(writer.Column(), 0);
  // The 80th character has already moved to a new line, so this line end adds a second one.
  writer.LineEnd(&out);
  EXPECT_EQ(out, std::string(80, '-') + "\r\n\r\n")
      << "80 characters and a line end leave an empty line";
  out.clear();
  // Three letters and two backspaces leave column 1, so 79 more characters reach the 80th column.
  writer.Write("abc\b\b", &out);
  EXPECT_EQ(writer.Column(), 1);
  writer.Write(std::string(79, 'x'), &out);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  // Plain text and drawn characters count alike towards the 80th column.
  EXPECT_EQ(Shown(std::string(78, 'a') +
                  "\xC9"
                  "bc\r" +
                  std::string(81, 'd')),
            std::string(78, 'a') + "\u2554b\r\nc\r" + std::string(80, 'd') + "\r\nd");
}

TEST(TeletypeWriter, PcColoursGoOutAsTheirAnsiColours) {
  struct Case {
    uint8_t pc;
    const char* sgr;
  };
  // PC colours have blue as bit 0 and red as bit 2, ANSI the other way round: 1 becomes 34 and 4
  // becomes 31. Colours from 8 up use the bright range from 90, so 9 becomes 94.
  const Case cases[] = {{0, "\x1b[30m"}, {1, "\x1b[34m"}, {2, "\x1b[32m"},  {3, "\x1b[36m"},
                        {4, "\x1b[31m"}, {5, "\x1b[35m"}, {6, "\x1b[33m"},  {7, "\x1b[37m"},
                        {8, "\x1b[90m"}, {9, "\x1b[94m"}, {12, "\x1b[91m"}, {14, "\x1b[93m"},
                        {15, "\x1b[97m"}};
  for (const Case& c : cases) {
    TeletypeWriter writer(false);
    std::string out;
    writer.SetColor(c.pc, &out);
    EXPECT_EQ(out, c.sgr) << int(c.pc);
  }
  TeletypeWriter writer(false);
  std::string out;
  writer.Normal(&out);
  EXPECT_EQ(out, "\x1b[0m");
}

TEST(TeletypeWriter, ACp437TerminalGetsTheBytesButNoControlBytes) {
  EXPECT_EQ(Shown("\xC9\xDB ok", true), "\xC9\xDB ok");
  // The three control bytes are replaced by a small block, while return and line feed still act.
  EXPECT_EQ(Shown("\x1b\x01\x7f\r\n", true), "\xFE\xFE\xFE\r\n");
}
