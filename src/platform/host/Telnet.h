#pragma once
// The telnet side of a socket line: option negotiation answered so that a
// telnet client goes to character mode with the door echoing, byte 255
// escaped on the way out, commands and the NUL or LF after CR stripped on
// the way in.
#include <cstdint>
#include <string>

constexpr uint8_t kTelnetIac = 255;
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetSb = 250;
constexpr uint8_t kTelnetSe = 240;
constexpr uint8_t kTelnetOptEcho = 1;
constexpr uint8_t kTelnetOptSga = 3;

class Telnet {
 public:
  // The answering end (a caller connected to us) offers to echo and to
  // suppress go-ahead, and asks the client to suppress go-ahead too.
  enum class Role { kAnswering, kCalling, kAdopted };
  explicit Telnet(Role role);

  // What to send when the connection starts (empty unless answering).
  std::string Opening();

  // Turns bytes from the socket into data for the UART; negotiation
  // answers go to *replies.
  void Decode(const std::string& in, std::string* data, std::string* replies);


 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac, kAfterCr };
  bool WeMay(uint8_t option) const;
  bool HeMay(uint8_t option) const;
  void Negotiate(uint8_t command, uint8_t option, std::string* replies);

  Role role_;
  State state_ = State::kData;
  uint8_t command_ = 0;
  bool us_[256] = {};   // options in effect on our side
  bool him_[256] = {};  // options in effect on the other side
};
