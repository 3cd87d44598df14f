/* Counts the heap a program has in use, by LD_PRELOAD: every allocation
 * call goes through here to the C library's, and the bytes in use (as the
 * allocator gives them, malloc_usable_size) are followed to their peak. At
 * the end of the process, exit or _exit alike, the peak is written to the
 * file CORVANE_HEAP_OUT names. Only the first process writes: the name is
 * taken out of the environment, so programs it starts are not counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static void* (*real_malloc)(size_t);
static void (*real_free)(void*);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static int (*real_posix_memalign)(void**, size_t, size_t);
static void* (*real_aligned_alloc)(size_t, size_t);
static void* (*real_memalign)(size_t, size_t);

static size_t inUse, peak;
static char outPath[4096];
static char bootstrap[4096];
static size_t bootstrapUsed;
static int resolving;

static void Resolve(void) {
  if (real_malloc != NULL || resolving) return;
  resolving = 1;
  real_malloc = dlsym(RTLD_NEXT, "malloc");
  real_free = dlsym(RTLD_NEXT, "free");
  real_calloc = dlsym(RTLD_NEXT, "calloc");
  real_realloc = dlsym(RTLD_NEXT, "realloc");
  real_posix_memalign = dlsym(RTLD_NEXT, "posix_memalign");
  real_aligned_alloc = dlsym(RTLD_NEXT, "aligned_alloc");
  real_memalign = dlsym(RTLD_NEXT, "memalign");
  resolving = 0;
}

static int FromBootstrap(void* p) {
  return (char*)p >= bootstrap && (char*)p < bootstrap + sizeof bootstrap;
}

static void* Count(void* p) {
  if (p != NULL && !FromBootstrap(p)) {
    inUse += malloc_usable_size(p);
    if (inUse > peak) peak = inUse;
  }
  return p;
}

static void Uncount(void* p) {
  if (p != NULL && !FromBootstrap(p)) inUse -= malloc_usable_size(p);
}

void* malloc(size_t n) {
  Resolve();
  if (real_malloc == NULL) { /* dlsym's own needs, before the library is known */
    void* p = bootstrap + bootstrapUsed;
    bootstrapUsed += (n + 15) & ~(size_t)15;
    return bootstrapUsed <= sizeof bootstrap ? p : NULL;
  }
  return Count(real_malloc(n));
}

void* calloc(size_t n, size_t size) {
  Resolve();
  if (real_calloc == NULL) {
    void* p = malloc(n * size);
    if (p != NULL) memset(p, 0, n * size);
    return p;
  }
  return Count(real_calloc(n, size));
}

void free(void* p) {
  if (p == NULL || FromBootstrap(p)) return;
  Resolve();
  Uncount(p);
  real_free(p);
}

void* realloc(void* p, size_t n) {
  Resolve();
  if (FromBootstrap(p)) {
    void* q = malloc(n);
    if (q != NULL) memcpy(q, p, n);
    return q;
  }
  Uncount(p);
  return Count(real_realloc(p, n));
}

int posix_memalign(void** out, size_t alignment, size_t n) {
  Resolve();
  int result = real_posix_memalign(out, alignment, n);
  if (result == 0) Count(*out);
  return result;
}

void* aligned_alloc(size_t alignment, size_t n) {
  Resolve();
  return Count(real_aligned_alloc(alignment, n));
}

void* memalign(size_t alignment, size_t n) {
  Resolve();
  return Count(real_memalign(alignment, n));
}

static void Report(void) {
  if (outPath[0] == '\0') return;
  int fd = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  outPath[0] = '\0';
  if (fd < 0) return;
  char text[32];
  int n = snprintf(text, sizeof text, "%zu\n", peak);
  if (write(fd, text, (size_t)n) != n) {
  }
  close(fd);
}

__attribute__((constructor)) static void Start(void) {
  const char* path = getenv("CORVANE_HEAP_OUT");
  if (path != NULL && strlen(path) < sizeof outPath) strcpy(outPath, path);
  unsetenv("CORVANE_HEAP_OUT");
}

__attribute__((destructor)) static void End(void) { Report(); }

void _exit(int code) {
  Report();
  syscall(SYS_exit_group, code);
  __builtin_unreachable();
}
void _Exit(int code) { _exit(code); }
