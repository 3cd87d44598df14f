// The telnet layer of a socket line alone: option negotiation by the state
// of each option, sequences stripped however they are split, and the bytes
// of a program that borrows the line passed and escaped exactly.
#include "platform/host/Telnet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Only one end speaks first: a's opening goes to b, and from then on each end sees nothing but the
// other's replies.
TEST(Telnet, ReplayingItsOwnAnswersCausesNoFurtherAnswers) {
  // Two answering ends fed each other's replies must fall silent.
  Telnet a(Telnet::Role::kAnswering), b(Telnet::Role::kCalling);
  std::string toB = a.Opening(), toA;
  // The cap of ten rounds turns an endless exchange into a failed check instead of a hung test.
  for (int round = 0; round < 10 && !(toA.empty() && toB.empty()); ++round) {
    std::string data, repliesA, repliesB;
    b.Decode(toB, &data, &repliesB);
    a.Decode(toA, &data, &repliesA);
    EXPECT_TRUE(data.empty());
    toA = repliesB;
    toB = repliesA;
  }
  EXPECT_TRUE(toA.empty() && toB.empty()) << "negotiation loops";
}

TEST(Telnet, SequencesSplitAcrossReadsAreStillStripped) {
  Telnet t(Telnet::Role::kAnswering);
  std::string data, replies;
  // The explicit length of 15 keeps the embedded NULs, which would otherwise end the literal. Fed
  // one byte at a time, CR NUL gives CR, the doubled 255 gives one 255, the subnegotiation from FF
  // FA to FF F0 gives nothing, and CR LF gives CR.
  for (char c : std::string("a\r\0\xFF\xFF\xFF\xFA\x1F\x00\x50\xFF\xF0\r\nb", 15)) {
    t.Decode(std::string(1, c), &data, &replies);
  }
  EXPECT_EQ(data, "a\r\xFF\rb");
  EXPECT_EQ(replies, "");
}

// Takes ints so that values above 127 can be listed without a narrowing error, and zeros are kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct NegotiationCase {
  const char* what;
  std::string in;       // from the caller, after the door's opening
  std::string replies;  // what the door answers
};

}  // namespace

TEST(Telnet, AnswersOnlyWhatChangesAnOptionAndRefusesARequestOnce) {
  const NegotiationCase cases[] = {
      {"binary both ways is agreed", Bytes({255, 253, 0, 255, 251, 0}),
       Bytes({255, 251, 0, 255, 253, 0})},
      {"an agreed option asked again gets nothing", Bytes({255, 253, 0, 255, 253, 0}),
       Bytes({255, 251, 0})},
      {"a refused option is refused once",
       Bytes({255, 253, 99, 255, 253, 99, 255, 251, 99, 255, 251, 99}),
       Bytes({255, 252, 99, 255, 254, 99})},
      {"the answer to the door's own offer needs none",
       Bytes({255, 253, 1, 255, 253, 3, 255, 251, 3}), ""},
      {"declining the door's offer needs none", Bytes({255, 254, 1, 255, 252, 3}), ""},
      {"switching an agreed option off is confirmed",
       Bytes({255, 253, 1, 255, 254, 1, 255, 254, 1}), Bytes({255, 252, 1})},
  };
  for (const NegotiationCase& c : cases) {
    Telnet t(Telnet::Role::kAnswering);
    // Must come before Decode: the door's offers are then outstanding, so DO 1 (255, 253, 1)
    // counts as an answer and gets no reply. In the last case the first DONT 1 changes the state
    // and draws WONT 1, while the second changes nothing.
    t.Opening();
    std::string data, replies;
    t.Decode(c.in, &data, &replies);
    EXPECT_EQ(replies, c.replies) << c.what;
    EXPECT_EQ(data, "") << c.what;
  }
}

TEST(Telnet, ForAProgramTheCallersDataComesThroughExactly) {
  struct Case {
    const char* what;
    bool binary;      // the caller sends in binary
    std::string in;   // what the caller sent as data
    std::string out;  // what the program gets
  };
  const Case cases[] = {
      {"stuffed CR, CR LF and a doubled 255", false, Bytes({'a', 13, 0, 13, 10, 255, 255, 0, 'b'}),
       Bytes({'a', 13, 13, 10, 255, 0, 'b'})},
      {"binary: CR NUL is two bytes", true, Bytes({13, 0, 13, 10, 13, 255, 255}),
       Bytes({13, 0, 13, 10, 13, 255})},
  };
  for (const Case& c : cases) {
    Telnet t(Telnet::Role::kAdopted);
    std::string data, replies;
    // WILL 0 switches only the caller's sending direction to binary, where a NUL after CR is data
    // and must not be dropped.
    if (c.binary) t.Decode(Bytes({255, 251, 0}), &data, &replies);
    data.clear();
    // Decoded for a program, CR LF stays two bytes, where the split test above expects a lone CR.
    for (char byte : c.in) t.Decode(&byte, 1, &data, &replies, true);  // split anywhere
    EXPECT_EQ(data, c.out) << c.what;
  }
}

TEST(Telnet, TheProgramsBytesAreEscapedForTheCaller) {
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  Telnet text(Telnet::Role::kAdopted), binary(Telnet::Role::kAdopted);
  std::string ignored;
  // DO 0 is the opposite direction from WILL 0: it lets this end send binary.
  binary.Decode(Bytes({255, 253, 0}), &ignored, &ignored);
  ASSERT_TRUE(binary.SendsBinary());
  ASSERT_FALSE(text.SendsBinary());
  std::string asText, asBinary;
  text.Encode(all.data(), all.size(), &asText);
  binary.Encode(all.data(), all.size(), &asBinary);
  // The first 14 bytes, 0 to 13, end in CR, so text mode stuffs a NUL there. Byte 255 comes last,
  // so appending one more doubles it: 258 bytes as text, 257 as binary.
  std::string expectText = all.substr(0, 14) + '\0' + all.substr(14) + '\xFF';
  std::string expectBinary = all + '\xFF';
  EXPECT_EQ(asText, expectText);
  EXPECT_EQ(asBinary, expectBinary);
}
