#include "platform/host/Telnet.h"

namespace {

void Reply(std::string* replies, uint8_t command, uint8_t option) {
  replies->push_back(static_cast<char>(kTelnetIac));
  replies->push_back(static_cast<char>(command));
  replies->push_back(static_cast<char>(option));
}

}  // namespace

Telnet::Telnet(Role role) : role_(role) {
  if (role_ == Role::kAnswering) {
    us_[kTelnetOptEcho].state = kWantYes;
    us_[kTelnetOptSga].state = kWantYes;
    him_[kTelnetOptSga].state = kWantYes;
  }
}

std::string Telnet::Opening() {
  std::string out;
  if (role_ != Role::kAnswering) return out;
  Reply(&out, kTelnetWill, kTelnetOptEcho);
  Reply(&out, kTelnetWill, kTelnetOptSga);
  Reply(&out, kTelnetDo, kTelnetOptSga);
  return out;
}

// The door echoes what the caller types, so it takes ECHO when it answers
// a call; going ahead is suppressed both ways; binary is agreed both ways
// when the caller asks. Everything else is refused.
bool Telnet::WeMay(uint8_t option) const {
  if (option == kTelnetOptSga || option == kTelnetOptBinary) return true;
  return option == kTelnetOptEcho && role_ != Role::kCalling;
}

bool Telnet::HeMay(uint8_t option) const {
  return option == kTelnetOptSga || option == kTelnetOptBinary;
}

// The other end asks for the option (DO for ours, WILL for his).
void Telnet::Request(Option* side, bool allowed, uint8_t yes, uint8_t no, uint8_t option,
                     std::string* replies) {
  switch (side->state) {
    case kNo:
      if (allowed) {
        side->state = kYes;
        Reply(replies, yes, option);
      } else if (!side->refused) {
        // Refused once; the same request again changes nothing and gets
        // no answer, so a peer repeating it cannot make the door talk.
        side->refused = true;
        Reply(replies, no, option);
      }
      break;
    case kYes: break;
    case kWantNo:
      side->state = kNo;  // he insists against our withdrawal: it stays off
      break;
    case kWantYes:
      side->state = kYes;  // the answer to our own offer
      break;
  }
}

// The other end says the option is off (DONT for ours, WONT for his).
void Telnet::Withdraw(Option* side, uint8_t no, uint8_t option, std::string* replies) {
  switch (side->state) {
    case kNo: break;
    case kYes:
      side->state = kNo;
      Reply(replies, no, option);
      break;
    case kWantNo:
    case kWantYes: side->state = kNo; break;
  }
}

void Telnet::Negotiate(uint8_t command, uint8_t option, std::string* replies) {
  switch (command) {
    case kTelnetDo:
      Request(&us_[option], WeMay(option), kTelnetWill, kTelnetWont, option, replies);
      break;
    case kTelnetDont: Withdraw(&us_[option], kTelnetWont, option, replies); break;
    case kTelnetWill:
      Request(&him_[option], HeMay(option), kTelnetDo, kTelnetDont, option, replies);
      break;
    case kTelnetWont: Withdraw(&him_[option], kTelnetDont, option, replies); break;
  }
}

void Telnet::Decode(const char* in, std::size_t n, std::string* data, std::string* replies,
                    bool exact) {
  for (std::size_t i = 0; i < n; ++i) {
    const char c = in[i];
    const uint8_t byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kData;
        if (byte == 0) break;               // CR NUL is a CR
        if (byte == '\n' && !exact) break;  // CR LF is the Enter key at the menus
        [[fallthrough]];
      case State::kData:
        if (byte == kTelnetIac) {
          state_ = State::kIac;
        } else {
          data->push_back(c);
          if (byte == '\r' && !(exact && ReceivesBinary())) state_ = State::kAfterCr;
        }
        break;
      case State::kIac:
        if (byte == kTelnetIac) {
          data->push_back(c);
          state_ = State::kData;
        } else if (byte >= kTelnetWill) {
          command_ = byte;
          state_ = State::kOption;
        } else if (byte == kTelnetSb) {
          state_ = State::kSub;
        } else {
          state_ = State::kData;  // NOP, GA, AYT and the rest carry no data
        }
        break;
      case State::kOption:
        Negotiate(command_, byte, replies);
        state_ = State::kData;
        break;
      case State::kSub:
        if (byte == kTelnetIac) state_ = State::kSubIac;
        break;
      case State::kSubIac: state_ = byte == kTelnetSe ? State::kData : State::kSub; break;
    }
  }
}

void Telnet::Encode(const char* in, std::size_t n, std::string* out) const {
  const bool binary = SendsBinary();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = in[i];
    out->push_back(c);
    if (static_cast<uint8_t>(c) == kTelnetIac) {
      out->push_back(c);
    } else if (c == '\r' && !binary) {
      out->push_back('\0');
    }
  }
}
