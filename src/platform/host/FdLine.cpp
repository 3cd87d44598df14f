/*
 * Turns an already open descriptor into a line, or returns nullptr. It first requires read and
 * write access, then hands a socket to SocketLine and a terminal to TtyLine. A request to answer
 * is refused for anything but a socket.
 */
#include "platform/host/FdLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/SocketLine.h"
#include "platform/host/TtyLine.h"

std::unique_ptr<Line> AdoptFdLine(int fd, bool raw, bool answer, std::string* error) {
  struct stat st;
  if (fcntl(fd, F_GETFD) < 0 || fstat(fd, &st) != 0) {
    *error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  // The access mode is a field, not separate flags, so it is masked and compared whole.
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) {
    *error = "descriptor " + std::to_string(fd) + " is not open for reading and writing";
    return nullptr;
  }
  if (S_ISSOCK(st.st_mode)) return SocketLine::Adopt(fd, raw, answer);
  if (answer) {
    *error = "descriptor " + std::to_string(fd) + " is not a socket: answer is for a telnet call";
    return nullptr;
  }
  if (isatty(fd)) {
    std::string why;
    std::unique_ptr<TtyLine> line = TtyLine::Adopt(fd, &why);
    if (!line) *error = "descriptor " + std::to_string(fd) + ": " + why;
    return line;
  }
  *error = "descriptor " + std::to_string(fd) + " is neither a socket nor a terminal";
  return nullptr;
}
