// The least a door that quits at once has to do, as a plain C++ program:
// read its three files (Corvane.cfg, the door information file SFDOORS.DAT
// and Corfiles.cfg, in the current directory), take the keys on stdin, and
// write what the door's session shows, the welcome screen and the menu: two
// screens of 25 lines of 80 columns (the door writes about 5 KB). bench/session_quit.sh runs it
// in the same BBS copy as the door and compares the two.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The whole file, as the door reads its configuration; false when it is missing.
bool ReadWhole(const char* name, std::string* text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main() {
  std::size_t read = 0;
  for (const char* name : {"Corvane.cfg", "SFDOORS.DAT", "Corfiles.cfg"}) {
    std::string text;
    if (!ReadWhole(name, &text)) {
      std::fprintf(stderr, "corvane_quit_reference: no %s here\n", name);
      return 1;
    }
    read += text.size();
  }
  int key;
  while ((key = std::getchar()) != EOF) ++read;

  std::string screen;
  for (int row = 0; row < 50; ++row) screen += std::string(78, static_cast<char>('A' + row % 26)) + "\r\n";
  std::fwrite(screen.data(), 1, screen.size(), stdout);
  return read > 0 ? 0 : 1;
}
