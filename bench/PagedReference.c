/* What the listing to a caller is compared with: a plain C server that
 * sends a caller the same bytes with the same paging as the door, and writes
 * the same console copy. It takes them from a session of the door recorded
 * by the caller stream driver (CALLER_STREAM_CAPTURE): Stream.cap (what the
 * caller received), Stream.cap.console (the console's screen) and
 * Stream.cap.index (the bytes of each received so far at every key the
 * caller pressed), in the current directory. It listens on the port of the
 * "com1 = listen 127.0.0.1:PORT" line of Machine.cfg there; for each part
 * it writes the console's share, then the caller's, and waits for the next
 * key (what the caller typed meanwhile is dropped, as the door drops
 * type-ahead). After the last part it hangs up and ends. */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static void Fail(const char* why) {
  fprintf(stderr, "corvane_paged_reference: %s\n", why);
  exit(2);
}

/* The whole file, mapped; *size is its length. */
static const char* Map(const char* name, size_t* size) {
  struct stat st;
  int fd = open(name, O_RDONLY);
  if (fd < 0 || fstat(fd, &st) != 0) Fail(name);
  *size = (size_t)st.st_size;
  if (*size == 0) return "";
  const char* p = mmap(NULL, *size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) Fail(name);
  close(fd);
  return p;
}

static int ListenPort(void) {
  char text[256];
  int port = 0;
  FILE* f = fopen("Machine.cfg", "r");
  if (f == NULL) Fail("no Machine.cfg");
  while (fgets(text, sizeof text, f) != NULL) {
    const char* at = strstr(text, "listen 127.0.0.1:");
    if (strncmp(text, "com1", 4) == 0 && at != NULL) sscanf(at + 17, "%d", &port);
  }
  fclose(f);
  if (port <= 0) Fail("no listen line in Machine.cfg");
  return port;
}

static void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, p, n);
    if (done <= 0) Fail("a write failed");
    p += done;
    n -= (size_t)done;
  }
}

int main(void) {
  size_t callerSize, consoleSize;
  const char* caller = Map("Stream.cap", &callerSize);
  const char* console = Map("Stream.cap.console", &consoleSize);
  FILE* index = fopen("Stream.cap.index", "r");
  if (index == NULL) Fail("no Stream.cap.index");
  struct termios raw;
  if (tcgetattr(0, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }

  struct sockaddr_in a;
  int one = 1;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)ListenPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (s < 0 || bind(s, (struct sockaddr*)&a, sizeof a) != 0 || listen(s, 1) != 0)
    Fail("cannot listen");
  int line = accept(s, NULL, NULL);
  if (line < 0) Fail("no caller");
  close(s);

  size_t callerAt = 0, consoleAt = 0;
  for (;;) {
    unsigned long long callerTo, consoleTo;
    int more = fscanf(index, "%llu %llu", &callerTo, &consoleTo) == 2;
    if (!more) {
      callerTo = callerSize;
      consoleTo = consoleSize;
    }
    if (callerTo > callerSize || consoleTo > consoleSize || callerTo < callerAt ||
        consoleTo < consoleAt) {
      Fail("the index does not fit the recording");
    }
    WriteAll(1, console + consoleAt, consoleTo - consoleAt);
    WriteAll(line, caller + callerAt, callerTo - callerAt);
    callerAt = callerTo;
    consoleAt = consoleTo;
    if (!more) break;
    /* The next key: everything that came in one read. */
    char keys[256];
    if (read(line, keys, sizeof keys) <= 0) Fail("the caller hung up");
  }
  close(line);
  return 0;
}
