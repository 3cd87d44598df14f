/* The reference for the transfer-log pass: the least a program must do to
 * credit the same log. For each 236-byte record it reads the record, looks
 * the uploaded file up, and appends the file-list line and the caller-log
 * line, each under an fcntl lock with the old end-of-file mark looked for
 * in the file's last 128 bytes, as the door must. At the end the door
 * information file is rewritten beside the old one and renamed over it.
 * Run in the door directory: log_loop LOG UPLOAD-DIR LIST CALLERS-LOG */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int Append(const char* path, const char* line, size_t n) {
  int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock lock = {0};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  struct stat st;
  char tail[128];
  int ok = fcntl(fd, F_SETLKW, &lock) == 0 && fstat(fd, &st) == 0;
  off_t from = st.st_size > 128 ? st.st_size - 128 : 0;
  ok = ok && pread(fd, tail, (size_t)(st.st_size - from), from) >= 0 &&
       memchr(tail, 26, (size_t)(st.st_size - from)) == NULL;
  ok = ok && write(fd, line, n) == (ssize_t)n;
  lock.l_type = F_UNLCK;
  fcntl(fd, F_SETLK, &lock);
  return close(fd) == 0 && ok ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: log_loop LOG UPLOAD-DIR LIST CALLERS-LOG\n");
    return 2;
  }
  int log = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (log < 0) return 2;
  char record[236];
  long credited = 0;
  while (read(log, record, sizeof record) == (ssize_t)sizeof record) {
    /* The record names C:\UPLOADS\NAME; the name is what follows the last backslash. */
    char* name = strrchr(record + 9, '\\');
    if (name == NULL) continue;
    char path[4096];
    snprintf(path, sizeof path, "%s/%.12s", argv[2], name + 1);
    struct stat st;
    if (stat(path, &st) != 0) continue;
    char line[128];
    int n = snprintf(line, sizeof line, "%-12.12s  %9ld  12-22-26  %-40.40s\r\n", name + 1,
                     (long)st.st_size, record + 89);
    if (Append(argv[3], line, (size_t)n) != 0) return 1;
    n = snprintf(line, sizeof line, "        %-12.12s was successfully uploaded using Corvane\r\n",
                 name + 1);
    if (Append(argv[4], line, (size_t)n) != 0) return 1;
    ++credited;
  }
  close(log);
  int info = open("SFDOORS.NEW", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  char text[64];
  int n = snprintf(text, sizeof text, "%ld\r\n", credited);
  if (info < 0 || write(info, text, (size_t)n) != n || fdatasync(info) != 0 || close(info) != 0)
    return 1;
  return rename("SFDOORS.NEW", "SFDOORS.TMP") == 0 ? 0 : 1;
}
