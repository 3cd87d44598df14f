#pragma once
// The telnet side of a socket line: option negotiation answered so that a
// telnet client goes to character mode with the door echoing, byte 255
// escaped on the way out, commands and the NUL or LF after CR stripped on
// the way in. While a transfer program has the call, the same state turns
// the program's bytes into telnet and the caller's back into data exactly.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t kTelnetIac = 255;
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetSb = 250;
constexpr uint8_t kTelnetSe = 240;
constexpr uint8_t kTelnetOptBinary = 0;
constexpr uint8_t kTelnetOptEcho = 1;
constexpr uint8_t kTelnetOptSga = 3;

// The most bytes Decode's answers add beyond the bytes it decoded (a
// command split across two reads).
constexpr std::size_t kTelnetReplyCarry = 2;

class Telnet {
 public:
  // The answering end (a caller connected to us) offers to echo and to
  // suppress go-ahead, and asks the client to suppress go-ahead too. An
  // adopted call was negotiated by the BBS: it offers nothing.
  enum class Role { kAnswering, kCalling, kAdopted };
  explicit Telnet(Role role);

  // What to send when the connection starts (empty unless answering).
  std::string Opening();

  // Turns bytes from the socket into data for the UART; negotiation
  // answers go to *replies (never more bytes than were decoded, plus
  // kTelnetReplyCarry).
  // For the menus CR LF and CR NUL are both one CR (the Enter key).
  void Decode(const std::string& in, std::string* data, std::string* replies) {
    Decode(in.data(), in.size(), data, replies, false);
  }
  // exact: the caller's data as it was meant, for a transfer program: CR
  // NUL is CR and CR LF stays CR LF, and once the caller sends in binary
  // every byte but the doubled 255 is data.
  void Decode(const char* in, std::size_t n, std::string* data, std::string* replies, bool exact);

  // The program's bytes for the caller: 255 doubled, and CR followed by
  // NUL while the door does not send in binary.
  void Encode(const char* in, std::size_t n, std::string* out) const;

  // TRANSMIT-BINARY as agreed: the door sending in binary, the caller
  // sending in binary.
  bool SendsBinary() const { return us_[kTelnetOptBinary].state == kYes; }
  bool ReceivesBinary() const { return him_[kTelnetOptBinary].state == kYes; }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac, kAfterCr };
  // One side of one option, as RFC 1143 keeps it. The door never changes
  // an option on its own after the opening, so no request is queued.
  enum Q : uint8_t { kNo, kYes, kWantNo, kWantYes };
  struct Option {
    Q state = kNo;
    bool refused = false;  // a refusal was sent once; repeats get none
  };
  bool WeMay(uint8_t option) const;
  bool HeMay(uint8_t option) const;
  void Negotiate(uint8_t command, uint8_t option, std::string* replies);
  void Request(Option* side, bool allowed, uint8_t yes, uint8_t no, uint8_t option,
               std::string* replies);
  void Withdraw(Option* side, uint8_t no, uint8_t option, std::string* replies);

  Role role_;
  State state_ = State::kData;
  uint8_t command_ = 0;
  Option us_[256];   // options on our side
  Option him_[256];  // options on the other side
};
