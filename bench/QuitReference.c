/* The least a door that quits at once has to do, as a plain C program: read
 * its three files (Corvane.cfg, the door information file SFDOORS.DAT and
 * Corfiles.cfg, in the current directory), take the keys on stdin, and
 * write what the door's session shows, the welcome screen and the menu: two
 * screens of 25 lines of 80 columns (the door writes about 5 KB).
 * bench/session_quit.sh runs it in the same BBS copy as the door and
 * compares the two. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The bytes of the whole file, as the door reads its configuration; -1 when
 * it is missing. */
static long ReadWhole(const char* name) {
  char buf[8192];
  long total = 0;
  ssize_t got;
  int fd = open(name, O_RDONLY);
  if (fd < 0) return -1;
  while ((got = read(fd, buf, sizeof buf)) > 0) total += got;
  close(fd);
  return got < 0 ? -1 : total;
}

int main(void) {
  static const char* const names[] = {"Corvane.cfg", "SFDOORS.DAT", "Corfiles.cfg"};
  long read_ = 0;
  for (int i = 0; i < 3; ++i) {
    long n = ReadWhole(names[i]);
    if (n < 0) {
      fprintf(stderr, "corvane_quit_reference: no %s here\n", names[i]);
      return 1;
    }
    read_ += n;
  }
  char keys[256];
  ssize_t got;
  while ((got = read(0, keys, sizeof keys)) > 0) read_ += got;

  static char screen[50 * 80];
  for (int row = 0; row < 50; ++row) {
    memset(screen + row * 80, 'A' + row % 26, 78);
    memcpy(screen + row * 80 + 78, "\r\n", 2);
  }
  if (write(1, screen, sizeof screen) != (ssize_t)sizeof screen) return 1;
  return read_ > 0 ? 0 : 1;
}
