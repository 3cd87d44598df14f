// The host's lines, one per com setting of Machine.cfg.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/SysopFile.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/hardware/Line.h"
#include "platform/hardware/Uart8250.h"
#include "platform/hardware/Utf8Line.h"
#include "platform/host/FdLine.h"
#include "platform/host/HostMachine.h"
#include "platform/host/SocketLine.h"
#include "platform/host/TtyLine.h"

namespace {

// A port whose device is missing although only the built-in default named
// it: most machines have no /dev/ttyS0, and a local session never uses
// it. The port has nothing plugged in; the door hears of it when it opens.
class AbsentDeviceLine final : public UnpluggedLine {
 public:
  AbsentDeviceLine(int port, std::string device, std::string reason)
      : port_(port), device_(std::move(device)), reason_(std::move(reason)) {}
  void ModemControl(uint8_t mcr) override {
    if ((mcr & UART_MCR_DTR) && !told_) {
      std::fprintf(stderr, "corvane: com%d = %s: %s; nothing is plugged into the port\n", port_,
                   device_.c_str(), reason_.c_str());
      told_ = true;
    }
  }

 private:
  int port_;
  std::string device_;
  std::string reason_;
  bool told_ = false;
};

bool IsBuiltInDefault(const ComSetting& com) {
  return (com.port == 1 && com.device == "/dev/ttyS0") ||
         (com.port == 2 && com.device == "/dev/ttyS1");
}

std::string Describe(const ComSetting& com) {
  std::string value = com.value;
  if (value.empty()) {
    switch (com.kind) {
      case ComSetting::kDevice: value = com.device; break;
      case ComSetting::kListen:
        value = "listen " + com.host + ":" + std::to_string(com.tcpPort);
        break;
      case ComSetting::kConnect:
        value = "connect " + com.host + ":" + std::to_string(com.tcpPort);
        break;
      case ComSetting::kFd: value = "fd " + std::to_string(com.fd); break;
      case ComSetting::kDoor32: value = "door32"; break;
      case ComSetting::kStdio: value = "stdio"; break;
    }
    if (com.raw) value += " raw";
    if (com.utf8) value += " utf8";
    if (com.autoUtf8) value += " auto";
    if (com.answer) value += " answer";
  }
  return "com" + std::to_string(com.port) + " = " + value;
}

std::unique_ptr<Line> OpenLine(const ComSetting& com, std::string* why) {
  switch (com.kind) {
    case ComSetting::kDevice: {
      std::unique_ptr<TtyLine> line = TtyLine::Open(com.device, why);
      if (!line && IsBuiltInDefault(com)) {
        return std::make_unique<AbsentDeviceLine>(com.port, com.device, *why);
      }
      if (!line) *why = "cannot open the device: " + *why;
      return line;
    }
    case ComSetting::kListen:
      if (com.tcpPort < 0 || com.tcpPort > 65535) {
        *why = "bad port number";
        return nullptr;
      }
      {
        std::unique_ptr<SocketLine> line = SocketLine::Listen(com.host, com.tcpPort, com.raw, why);
        if (line) line->SetPortName("com" + std::to_string(com.port));
        return line;
      }
    case ComSetting::kConnect:
      if (com.tcpPort <= 0 || com.tcpPort > 65535) {
        *why = "bad port number";
        return nullptr;
      }
      return SocketLine::Connect(com.host, com.tcpPort, com.raw, why);
    case ComSetting::kFd:
    case ComSetting::kStdio: return AdoptFdLine(com.fd, com.raw, com.answer, why);
    case ComSetting::kDoor32: {
      int fd = -1;
      bool telnet = false;
      if (!Door32Call(&fd, &telnet)) {
        *why = "DOOR32.SYS names no call for the line";
        return nullptr;
      }
      // 0, 1 and 2 are the console's, as for fd N.
      if (fd < 3) {
        *why = "DOOR32.SYS names descriptor " + std::to_string(fd) +
               ", the console's (stdin, stdout, stderr)";
        return nullptr;
      }
      // raw on the line overrides a comm type of telnet: a host that says
      // telnet while it relays plain bytes.
      return AdoptFdLine(fd, !telnet || com.raw, false, why);
    }
  }
  *why = "unknown kind of line";
  return nullptr;
}

// The line a setting names, set up now; nullptr with the reason when it
// cannot be.
std::unique_ptr<Line> SetUpLine(const ComSetting& setting, std::string* error) {
  std::string why;
  std::unique_ptr<Line> line = OpenLine(setting, &why);
  if (!line) {
    *error = MachineConfigPlace(setting.line) + ": " + Describe(setting) + ": " + why;
    return nullptr;
  }
  if (setting.utf8 || setting.autoUtf8)
    line = std::make_unique<Utf8Line>(std::move(line), setting.autoUtf8);
  return line;
}

// A line set up when the door first programs its UART rather than when the
// machine starts: a local session, or a door on another port, never opens
// a device, listens, calls out or takes over a descriptor it does not use,
// and a setting that cannot be set up stops only the door that uses its
// port. Until then the UART has nothing plugged in; once the line is up
// the UART is handed the line itself, so its calls take no detour.
class LineSetUpOnFirstUse final : public Line {
 public:
  LineSetUpOnFirstUse(int uartIndex, ComSetting setting)
      : uartIndex_(uartIndex), setting_(std::move(setting)) {}

  void ModemControl(uint8_t mcr) override {
    Up().ModemControl(mcr);
    bool dtr = (mcr & UART_MCR_DTR) && !(mcr & UART_MCR_LOOP);
    if (dtrUp_ && !dtr) AskHostToHangUp();
    dtrUp_ = dtr;
  }
  void Format(uint16_t divisor, uint8_t lcr) override { Up().Format(divisor, lcr); }
  uint8_t StatusLines() override { return Up().StatusLines(); }
  bool Receive(uint8_t* byte) override { return Up().Receive(byte); }
  bool CanSend() override { return Up().CanSend(); }
  void Send(uint8_t byte) override { Up().Send(byte); }
  bool SendIfRoom(uint8_t byte) override { return Up().SendIfRoom(byte); }

  // The machine's own passes over every line leave an unused one alone.
  void Service(bool wantInput) override {
    if (line_) line_->Service(wantInput);
  }
  bool PollFd(struct pollfd* fd, bool wantInput, bool* soon) override {
    return line_ && line_->PollFd(fd, wantInput, soon);
  }
  void Polled(short revents) override {
    if (line_) line_->Polled(revents);
  }
  int Lend() override { return line_ ? line_->Lend() : -1; }
  bool RelayFor(ProgramGroup* program) override { return line_ && line_->RelayFor(program); }
  bool LentCarrier() override { return !line_ || line_->LentCarrier(); }
  void Return() override {
    if (line_) line_->Return();
  }
  void Shutdown() override {
    if (line_) line_->Shutdown();
  }

 private:
  Line& Up() {
    if (!line_) {
      std::string error;
      line_ = SetUpLine(setting_, &error);
      if (!line_) HostMachineFault(error);
      // With a hangup file the UART keeps calling through here, where its
      // DTR is watched.
      if (Machine().hangupFile.empty()) HardwareLineUp(uartIndex_, line_.get());
    }
    return *line_;
  }

  // A host that relays the call (an inherited descriptor) does not hang up
  // when the door lets go of its end; with "hangup file" set, the door's
  // hang-up creates that file, the host's sign to end the call.
  void AskHostToHangUp() {
    const std::string& path = Machine().hangupFile;
    if (path.empty()) return;
    bool isRegular = false;
    std::string why;
    int fd = OpenSysopFile(path, false, &isRegular, &why);
    if (fd < 0) {
      const std::string told = "hangup file " + path + " cannot be created: " + why;
      std::fprintf(stderr, "corvane: %s\n", told.c_str());
      LogEvent(told);
      return;
    }
    close(fd);
  }

  int uartIndex_;
  ComSetting setting_;
  std::unique_ptr<Line> line_;
  bool dtrUp_ = false;
};

}  // namespace

std::unique_ptr<Line> MakeLine(int uartIndex, const MachineConfig& config, std::string* error) {
  // com1 and com5 (and so on) are the same UART at the same address.
  const ComSetting* setting = nullptr;
  for (const ComSetting& com : config.coms) {
    if (com.port < 1 || com.port > 8 || (com.port - 1) % 4 != uartIndex) continue;
    if (setting && IsBuiltInDefault(*setting)) {
      setting = &com;  // a setting written in Machine.cfg wins over a default
      continue;
    }
    if (setting && IsBuiltInDefault(com)) continue;
    if (setting) {
      std::string place =
          setting->line > 0 && com.line > 0 ? "Machine.cfg lines " + std::to_string(setting->line) +
                                                  " and " + std::to_string(com.line)
          : setting->line != 0 && com.line != 0
              ? MachineConfigPlace(setting->line) + " and " + MachineConfigPlace(com.line)
              : MachineConfigPlace(setting->line + com.line);
      *error = place + ": " + Describe(*setting) + " and " + Describe(com) +
               " are the same UART; set only one of them";
      return nullptr;
    }
    setting = &com;
  }
  if (!setting) return std::make_unique<UnpluggedLine>();
  return std::make_unique<LineSetUpOnFirstUse>(uartIndex, *setting);
}
