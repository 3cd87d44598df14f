// The sim machine's console: the screen is captured as a transcript of the
// bytes written (a line end as CR LF, a clear as a form feed) with the colour
// changes and tones beside it; the keyboard is the scripted key queue.
#include <unistd.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/sim/SimMachine.h"

namespace {

std::string transcript;
std::vector<std::pair<std::size_t, int>> colorOps;  // transcript offset, colour or -1
std::vector<std::pair<unsigned, unsigned>> tones;
std::deque<uint8_t> keys;

}  // namespace

void SimConsoleReset() {
  transcript.clear();
  colorOps.clear();
  tones.clear();
  keys.clear();
}

void SimKeyboardType(const std::string& typed) {
  for (char c : typed) keys.push_back(static_cast<uint8_t>(c));
}

const std::string& SimLocalTranscript() { return transcript; }

std::string SimLocalColorCapture() {
  std::string out;
  for (const auto& [offset, color] : colorOps)
    out += std::to_string(offset) + " " + std::to_string(color) + "\n";
  return out;
}

std::string SimToneCapture() {
  std::string out;
  for (const auto& [hz, ms] : tones) out += std::to_string(hz) + " " + std::to_string(ms) + "\n";
  return out;
}

namespace {
std::string* captured = nullptr;
std::string& Text() { return captured ? *captured : transcript; }
}  // namespace

void ConsoleCapture(std::string* into) { captured = into; }
void ConsoleWrite(std::string_view cp437) { Text().append(cp437); }
void ConsoleWriteChar(char c) { Text().push_back(c); }
void ConsoleLineEnd() { Text().append("\r\n"); }
void ConsoleReport(std::string_view cp437, std::string_view) {
  ConsoleWrite(cp437);
  ConsoleLineEnd();
}
void StderrWrite(std::string_view text) {
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}
void ConsoleClear() { Text().push_back('\f'); }
void ConsoleSetColor(uint8_t color) {
  if (!captured) colorOps.emplace_back(transcript.size(), color & 0x0F);
}
void ConsoleNormal() {
  if (!captured) colorOps.emplace_back(transcript.size(), -1);
}

bool ConsoleKeyWaiting() { return !keys.empty(); }

uint8_t ConsoleReadKey() {
  while (keys.empty()) IdleYield();
  uint8_t key = keys.front();
  keys.pop_front();
  return key;
}

// The tone takes its time, as the speaker's sound-and-wait did.
void ConsoleTone(unsigned hz, unsigned ms) {
  tones.emplace_back(hz, ms);
  Delay(ms);
}

void ConsoleSuspend() {}
void ConsoleResume() {}
