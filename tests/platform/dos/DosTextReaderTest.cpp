#include "platform/dos/DosFiles.h"

#include <vector>

#include "platform/dos/DosDrivesRig.h"

namespace {

class DosTextReaderTest : public DosDrivesRig {
 protected:
  // Every line of the file, each cut to max characters and followed by "|".
  std::string Lines(const std::string& bytes, std::size_t max) {
    Spill(C("DOOR/T.TXT"), bytes);
    DosTextReader reader;
    EXPECT_EQ(reader.Open("t.txt"), kDosOk);
    std::vector<char> line(max + 1);
    std::string lines;
    for (int guard = 0; !reader.Eof() && guard < 1000; ++guard) {
      std::size_t n = 99999;
      EXPECT_EQ(reader.ReadLine(line.data(), max, &n), kDosOk);
      EXPECT_LE(n, max);
      lines += std::string(line.data(), std::min(n, max)) + "|";
    }
    return lines;
  }

  // Opens the reader on a file of these bytes.
  int Open(DosTextReader& reader, const std::string& bytes) {
    Spill(C("DOOR/AREAS.CFG"), bytes);
    return reader.Open("AREAS.CFG");
  }

  // The next characters of the line, at most count; a failed read fails the test.
  std::string Chars(DosTextReader& reader, std::size_t count) {
    char field[32];
    std::size_t n = 0;
    EXPECT_EQ(reader.ReadChars(field, count, &n), kDosOk);
    return std::string(field, n);
  }
};

TEST_F(DosTextReaderTest, LinesEndAtCrLfCrOrLfAndCtrlZEndsTheFile) {
  struct Case {
    std::string bytes;
    std::size_t max;
    std::string lines;
  } cases[] = {
      {"one\r\ntwo\r\n", 255, "one|two|"},
      {"one\rtwo\rthree", 255, "one|two|three|"},
      {"one\ntwo\n", 255, "one|two|"},
      {"one\r\r\ntwo\n\rthree", 255, "one||two||three|"},
      {"one\r\n\r\nthree", 255, "one||three|"},
      {"one\r\ntwo\x1Agarbage\r\n", 255, "one|two|"},
      {"one\r\x1A\ntwo", 255, "one|"},
      {"\x1A", 255, ""},
      {"", 255, ""},
      {"abcdefgh\r\nnext\r\n", 3, "abc|nex|"},
      {"abc\r\n", 3, "abc|"},
      {"abc\r\n", 0, "|"},
      {"\xC9\xCD\xBB\t \r\n", 255, "\xC9\xCD\xBB\t |"},  // CP437 bytes and tabs stay as they are
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.bytes, c.max), c.lines) << c.bytes;
}

TEST_F(DosTextReaderTest, LinesLongerThanTheBufferAndLineEndsSplitAcrossItReadTheSame) {
  // Line lengths around the reader's 32 KB block put the CR, the LF and the
  // Ctrl-Z on both sides of a refill.
  for (std::size_t length : {32766u, 32767u, 32768u, 32769u, 70000u}) {
    std::string longLine(length, 'x');
    longLine[length - 1] = 'y';
    EXPECT_EQ(Lines(longLine + "\r\nnext\r\n", 4), "xxxx|next|") << length;
    EXPECT_EQ(Lines(longLine + "\rnext", 4), "xxxx|next|") << length;
    EXPECT_EQ(Lines(longLine + "\x1A"
                               "after",
                    4),
              "xxxx|")
        << length;
    EXPECT_EQ(Lines(longLine + "\r\n", length), longLine + "|") << length;
  }
}

// Skipping the rest ends where skipping line by line ends: at the end of
// the file or at a Ctrl-Z, in whichever block it falls.
TEST_F(DosTextReaderTest, SkippingTheRestEndsWhereSkippingEveryLineEnds) {
  const std::string big(70000, 'x');
  for (const std::string& rest :
       {std::string("b\r\nc\r\n"), big,
        big + "\x1A"
              "after\r\n",
        std::string(32766, 'y') + "\x1A", std::string("\x1A"), std::string()}) {
    Spill(C("DOOR/T.TXT"), "first\r\n" + rest);
    DosTextReader lineByLine, whole;
    ASSERT_EQ(lineByLine.Open("t.txt"), kDosOk);
    ASSERT_EQ(whole.Open("t.txt"), kDosOk);
    for (DosTextReader* reader : {&lineByLine, &whole}) ASSERT_EQ(reader->SkipLine(), kDosOk);
    while (!lineByLine.Eof()) ASSERT_EQ(lineByLine.SkipLine(), kDosOk);
    EXPECT_EQ(whole.SkipRest(), kDosOk);
    EXPECT_TRUE(whole.Eof());
    EXPECT_EQ(whole.EndedAtMark(), lineByLine.EndedAtMark()) << rest.size();
  }
  DosTextReader closed;
  EXPECT_EQ(closed.SkipRest(), kDosFileNotOpen);
}

TEST_F(DosTextReaderTest, TabsAndOtherControlBytesAreTextWhereverTheLineEndFalls) {
  // The line end moves across the reader's 16- and 32-byte steps, with
  // control bytes that are no line end before it and in the same step.
  for (std::size_t length = 0; length < 70; ++length) {
    std::string line(length, 'a');
    for (std::size_t i = 3; i < length; i += 7) line[i] = i % 2 == 0 ? '\t' : '\x01';
    EXPECT_EQ(Lines(line + "\r\n" + line + "\x19\n" + "\x1A", 255), line + "|" + line + "\x19|")
        << length;
    EXPECT_EQ(Lines(line + "\n\x1A" + line, 255), line + "|") << length;

    Spill(C("DOOR/T.TXT"), line + "\r\n" + line +
                               "\rlast\x1A"
                               "after\r\n");
    DosTextReader reader;
    ASSERT_EQ(reader.Open("t.txt"), kDosOk);
    ASSERT_EQ(reader.SkipLine(), kDosOk);
    ASSERT_EQ(reader.SkipLine(), kDosOk);
    char out[16];
    std::size_t n = 0;
    ASSERT_EQ(reader.ReadLine(out, sizeof out, &n), kDosOk);
    EXPECT_EQ(std::string(out, n), "last") << length;
    EXPECT_TRUE(reader.Eof()) << length;
  }
}

TEST_F(DosTextReaderTest, FixedColumnsStopAtTheLineEnd) {
  DosTextReader reader;
  ASSERT_EQ(Open(reader, "ABCDE12345\r\nXY\r\n"), kDosOk);
  EXPECT_EQ(Chars(reader, 5), "ABCDE");
  EXPECT_EQ(Chars(reader, 20), "12345");
  EXPECT_EQ(Chars(reader, 20), "");  // at the line end: nothing
  EXPECT_EQ(reader.SkipLine(), kDosOk);
  EXPECT_EQ(Chars(reader, 1), "X");
  EXPECT_EQ(reader.SkipLine(), kDosOk);
  EXPECT_TRUE(reader.Eof());
  // Missing lines read as empty, again and again.
  char field[32];
  std::size_t n = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.ReadLine(field, 31, &n), kDosOk);
    EXPECT_EQ(n, 0u);
  }
  EXPECT_EQ(reader.Close(), kDosOk);
}

TEST_F(DosTextReaderTest, NumbersSkipBlanksAndLineEndsAndEndAtTheFirstBlank) {
  struct Read {
    int error;
    int32_t value;
  };
  struct Case {
    std::string bytes;
    std::vector<Read> reads;
  } cases[] = {
      {"  12\r\n\r\n\t-7 +3\r\n", {{0, 12}, {0, -7}, {0, 3}, {0, 0}}},
      {"\r\n\r\n   30\r\n", {{0, 30}}},  // looked for on the following lines
      {"", {{0, 0}, {0, 0}}},            // the end of the data reads as 0
      {"7\x1A"
       "8",
       {{0, 7}, {0, 0}}},
      {"2147483647 -2147483648", {{0, 2147483647}, {0, INT32_MIN}}},
      {"2147483648 5", {{106, 0}, {0, 5}}},
      {"x9 12abc + - 1-2 4", {{106, 0}, {106, 0}, {106, 0}, {106, 0}, {106, 0}, {0, 4}}},
      {"$1F", {{106, 0}}},
  };
  for (const Case& c : cases) {
    Spill(C("DOOR/N.TXT"), c.bytes);
    DosTextReader reader;
    ASSERT_EQ(reader.Open("N.TXT"), kDosOk);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      int32_t value = -1;
      EXPECT_EQ(reader.ReadInteger(&value), c.reads[i].error) << c.bytes << " read " << i;
      EXPECT_EQ(value, c.reads[i].value) << c.bytes << " read " << i;  // 0 after a bad number
    }
  }
}

TEST_F(DosTextReaderTest, TheRestOfALineFollowsTheNumber) {
  DosTextReader reader;
  ASSERT_EQ(Open(reader, "C:\\FILES  Files  10 comment\r\nnext\r\n"), kDosOk);
  EXPECT_EQ(Chars(reader, 17), "C:\\FILES  Files  ");
  int32_t value = 0;
  EXPECT_EQ(reader.ReadInteger(&value), kDosOk);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(Chars(reader, 31), " comment");
  EXPECT_EQ(reader.SkipLine(), kDosOk);
  char field[32];
  std::size_t n = 0;
  EXPECT_EQ(reader.ReadLine(field, 31, &n), kDosOk);
  EXPECT_EQ(std::string(field, n), "next");
}

TEST_F(DosTextReaderTest, OpenAndReadFailuresGiveTheirDosErrors) {
  fs::create_directories(C("DOOR/SUB"));
  DosTextReader reader;
  EXPECT_EQ(reader.Open("NOFILE.TXT"), kDosFileNotFound);
  EXPECT_EQ(reader.Open("C:\\NODIR\\FILE.TXT"), kDosPathNotFound);
  EXPECT_EQ(reader.Open("Q:\\FILE.TXT"), kDosInvalidDrive);
  EXPECT_EQ(reader.Open("SUB"), kDosAccessDenied);
  char line[8];
  std::size_t n = 1;
  EXPECT_EQ(reader.ReadLine(line, 8, &n), kDosFileNotOpen);
  EXPECT_EQ(n, 0u);
  int32_t value = 1;
  EXPECT_EQ(reader.ReadInteger(&value), kDosFileNotOpen);
}

}  // namespace
