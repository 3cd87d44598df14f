/* What a door waiting at a prompt is compared with: a plain C program that
 * waits on the same descriptors as the door, the console on stdin and, when
 * Machine.cfg in the current directory has a "com1 = listen 127.0.0.1:PORT"
 * line, a caller's connection on that port, with a tick of one second, and
 * takes any key. It shows the prompt the benchmark driver waits for on both
 * and ends on SIGTERM, as the door is ended. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

static const char kPrompt[] = "Press, <Enter> to continue !\r\n";

/* The port of the listen line, or 0 when there is none. */
static int ListenPort(void) {
  char text[256];
  int port = 0;
  FILE* f = fopen("Machine.cfg", "r");
  if (f == NULL) return 0;
  while (fgets(text, sizeof text, f) != NULL) {
    const char* at = strstr(text, "listen 127.0.0.1:");
    if (strncmp(text, "com1", 4) == 0 && at != NULL) sscanf(at + 17, "%d", &port);
  }
  fclose(f);
  return port;
}

int main(void) {
  int line = -1;
  const int port = ListenPort();
  struct termios raw;
  if (tcgetattr(0, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  if (port > 0) {
    struct sockaddr_in a;
    int one = 1;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (s < 0 || bind(s, (struct sockaddr*)&a, sizeof a) != 0 || listen(s, 1) != 0) return 1;
    line = accept(s, NULL, NULL);
    close(s);
    if (line < 0) return 1;
    if (write(line, kPrompt, sizeof kPrompt - 1) < 0) return 1;
  }
  if (write(1, kPrompt, sizeof kPrompt - 1) < 0) return 1;
  for (;;) {
    struct pollfd fds[2] = {{0, POLLIN, 0}, {line, POLLIN, 0}};
    char buf[256];
    if (poll(fds, line >= 0 ? 2 : 1, 1000) <= 0) continue;
    if ((fds[0].revents & POLLIN) && read(0, buf, sizeof buf) <= 0) return 0;
    if (line >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) && read(line, buf, sizeof buf) <= 0)
      return 0;
  }
}
