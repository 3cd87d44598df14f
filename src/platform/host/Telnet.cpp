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
    us_[kTelnetOptEcho] = true;
    us_[kTelnetOptSga] = true;
    him_[kTelnetOptSga] = true;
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
// a call; going ahead is suppressed both ways. Everything else is refused.
bool Telnet::WeMay(uint8_t option) const {
  if (option == kTelnetOptSga) return true;
  return option == kTelnetOptEcho && role_ != Role::kCalling;
}

bool Telnet::HeMay(uint8_t option) const { return option == kTelnetOptSga; }

// Answers only what changes a state, so two ends never loop.
void Telnet::Negotiate(uint8_t command, uint8_t option, std::string* replies) {
  switch (command) {
    case kTelnetDo:
      if (!WeMay(option)) {
        Reply(replies, kTelnetWont, option);
      } else if (!us_[option]) {
        us_[option] = true;
        Reply(replies, kTelnetWill, option);
      }
      break;
    case kTelnetDont:
      if (us_[option]) {
        us_[option] = false;
        Reply(replies, kTelnetWont, option);
      }
      break;
    case kTelnetWill:
      if (!HeMay(option)) {
        Reply(replies, kTelnetDont, option);
      } else if (!him_[option]) {
        him_[option] = true;
        Reply(replies, kTelnetDo, option);
      }
      break;
    case kTelnetWont:
      if (him_[option]) {
        him_[option] = false;
        Reply(replies, kTelnetDont, option);
      }
      break;
  }
}

void Telnet::Decode(const std::string& in, std::string* data, std::string* replies) {
  for (char c : in) {
    uint8_t byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kData;
        if (byte == 0 || byte == '\n') break;  // CR NUL and CR LF are one CR
        [[fallthrough]];
      case State::kData:
        if (byte == kTelnetIac) {
          state_ = State::kIac;
        } else {
          data->push_back(c);
          if (byte == '\r') state_ = State::kAfterCr;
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
      case State::kSubIac:
        state_ = byte == kTelnetSe ? State::kData : State::kSub;
        break;
    }
  }
}
