#pragma once
// A TCP connection as a modem call. `listen ADDR:PORT` answers: when the
// door first raises DTR it waits for one caller to connect. `connect
// HOST:PORT` calls out when the machine starts. An inherited socket is a
// call already made. DCD, CTS and DSR are up while the connection is
// open; dropping DTR ends it. Telnet is spoken unless the line is raw.
#include <memory>
#include <optional>
#include <string>

#include "platform/hardware/Line.h"
#include "platform/host/LineBuffers.h"
#include "platform/host/Telnet.h"

class SocketLine final : public Line {
 public:
  static std::unique_ptr<SocketLine> Listen(const std::string& host, int port, bool raw,
                                            std::string* error);
  static std::unique_ptr<SocketLine> Connect(const std::string& host, int port, bool raw,
                                             std::string* error);
  // answer: the door opens the telnet negotiation of the adopted call.
  static std::unique_ptr<SocketLine> Adopt(int fd, bool raw, bool answer = false);
  ~SocketLine() override;

  void ModemControl(uint8_t mcr) override;
  uint8_t StatusLines() override;
  bool Receive(uint8_t* byte) override;
  bool CanSend() override;
  void Send(uint8_t byte) override;
  bool SendIfRoom(uint8_t byte) override;
  void Service(bool wantInput) override;
  bool PollFd(struct pollfd* fd, bool wantInput, bool* soon) override;
  void Polled(short revents) override;
  int Lend() override;
  bool RelayFor(ProgramGroup* program) override;
  bool LentCarrier() override;
  void Return() override;
  void Shutdown() override;

  // The name the wait for a caller is announced under on stderr ("com1").
  void SetPortName(std::string name) { portName_ = std::move(name); }
  // The port a listening line is bound to (useful when asked for port 0).
  int ListeningPort() const;
  bool Connected() const { return io_.fd() >= 0; }

 private:
  enum class Kind { kListen, kConnect, kAdopted };
  SocketLine(Kind kind, bool raw);
  void StartCall(int fd);
  void WaitForCaller();
  void EndCall();
  bool MayRead() const;

  Kind kind_;
  bool raw_;
  bool answer_ = false;
  int listenFd_ = -1;
  bool hadCall_ = false;
  bool dtr_ = false;
  bool shut_ = false;
  int savedFlags_ = -1;
  std::string portName_ = "the line";
  int relayFd_ = -1;        // while lent on a telnet call: the door's end
  int programFd_ = -1;      // and the program's, until it has started
  int socketFdFlags_ = -1;  // the socket's descriptor flags while lent
  LineBuffers io_;
  std::optional<Telnet> telnet_;
};
