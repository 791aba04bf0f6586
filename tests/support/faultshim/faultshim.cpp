// A fault shim for tests of the real program (LD_PRELOAD): the process
// kills itself with SIGKILL just before a chosen system call on a chosen
// file, as a crash, a power cut or the KILL of a slow logout would stop it.
//   VT_FAULT_CALL  write (write, pwrite), ftruncate, fsync or rename
//   VT_FAULT_PATH  a part of the file's path (for rename: of the new name)
//   VT_FAULT_AT    which matching call, from 1 (default 1)
// Without VT_FAULT_CALL the shim does nothing.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

int g_seen = 0;

bool pathOf(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, out, size - 1);
  if (n < 0) return false;
  out[n] = '\0';
  return true;
}

// Kills the process when this is the chosen call on the chosen file.
void maybeDie(const char* call, const char* path) {
  const char* wanted = getenv("VT_FAULT_CALL");
  const char* part = getenv("VT_FAULT_PATH");
  if (!wanted || !part || strcmp(wanted, call) != 0 || !path || !strstr(path, part)) return;
  const char* at = getenv("VT_FAULT_AT");
  if (++g_seen < (at ? atoi(at) : 1)) return;
  kill(getpid(), SIGKILL);
}

void maybeDieOn(const char* call, int fd) {
  if (!getenv("VT_FAULT_CALL")) return;
  char path[4096];
  if (pathOf(fd, path, sizeof path)) maybeDie(call, path);
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  maybeDieOn("write", fd);
  return real(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  maybeDieOn("write", fd);
  return real(fd, buf, count, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t at) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  maybeDieOn("write", fd);
  return real(fd, buf, count, at);
}

int ftruncate(int fd, off_t length) {
  static auto real = next<int (*)(int, off_t)>("ftruncate");
  maybeDieOn("ftruncate", fd);
  return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  static auto real = next<int (*)(int, off64_t)>("ftruncate64");
  maybeDieOn("ftruncate", fd);
  return real(fd, length);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  maybeDieOn("fsync", fd);
  return real(fd);
}

int renameat(int olddir, const char* oldname, int newdir, const char* newname) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  maybeDie("rename", newname);
  return real(olddir, oldname, newdir, newname);
}

int rename(const char* oldname, const char* newname) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  maybeDie("rename", newname);
  return real(oldname, newname);
}

}  // extern "C"
