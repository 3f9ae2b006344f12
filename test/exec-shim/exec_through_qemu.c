// Preloaded into every arm64 process that the arm64 test run starts under qemu-aarch64 (user
// mode, without binfmt_misc): an exec of an arm64 program, which the kernel here cannot run,
// becomes an exec of qemu-aarch64 running it, with this library preloaded again. Anything else
// is executed as asked, without the preload, which a program of this machine cannot load.
//
// KORVATH_QEMU names qemu-aarch64, KORVATH_QEMU_SYSROOT the arm64 C library's root and
// KORVATH_QEMU_PRELOAD this library; the test script sets all three.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*execve_fn)(const char*, char* const[], char* const[]);

static int is_arm64_program(const char* path) {
  unsigned char header[20];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, header, sizeof header);
  close(fd);
  // ELF, machine 183 (EM_AARCH64), little-endian.
  return got == (ssize_t)sizeof header && memcmp(header, "\x7f" "ELF", 4) == 0 && header[18] == 183 && header[19] == 0;
}

static size_t count(char* const list[]) {
  size_t n = 0;
  while (list != NULL && list[n] != NULL) ++n;
  return n;
}

int execve(const char* path, char* const argv[], char* const envp[]) {
  const execve_fn real = (execve_fn)dlsym(RTLD_NEXT, "execve");
  const char* qemu = getenv("KORVATH_QEMU");
  const char* sysroot = getenv("KORVATH_QEMU_SYSROOT");
  const char* preload = getenv("KORVATH_QEMU_PRELOAD");

  const size_t env_count = count(envp);
  char** env = calloc(env_count + 1, sizeof *env);
  if (env == NULL) return real(path, argv, envp);
  size_t kept = 0;
  for (size_t i = 0; i < env_count; ++i) {
    if (strncmp(envp[i], "LD_PRELOAD=", 11) != 0) env[kept++] = envp[i];
  }
  if (qemu == NULL || sysroot == NULL || preload == NULL || !is_arm64_program(path)) return real(path, argv, env);

  const size_t arg_count = count(argv);
  char** args = calloc(arg_count + 9, sizeof *args);
  char* preload_setting = malloc(strlen(preload) + 12);
  if (args == NULL || preload_setting == NULL) return real(path, argv, envp);
  strcpy(preload_setting, "LD_PRELOAD=");
  strcat(preload_setting, preload);
  size_t n = 0;
  args[n++] = (char*)qemu;
  args[n++] = "-L";
  args[n++] = (char*)sysroot;
  args[n++] = "-E";
  args[n++] = preload_setting;
  args[n++] = "-0";
  args[n++] = arg_count > 0 ? argv[0] : (char*)path;
  args[n++] = (char*)path;
  for (size_t i = 1; i < arg_count; ++i) args[n++] = argv[i];
  args[n] = NULL;
  return real(qemu, args, env);
}

// The PATH-searching forms, so that they reach the execve above rather than the C library's
// own, which it calls without going through the preload.
int execvpe(const char* file, char* const argv[], char* const envp[]) {
  if (strchr(file, '/') != NULL) return execve(file, argv, envp);
  const char* search = getenv("PATH");
  if (search == NULL) search = "/usr/local/bin:/usr/bin:/bin";
  char candidate[4096];
  int last_error = ENOENT;
  for (const char* at = search;; ++at) {
    const char* end = strchrnul(at, ':');
    const size_t length = (size_t)(end - at);
    if (length + strlen(file) + 2 <= sizeof candidate) {
      memcpy(candidate, at, length);
      candidate[length] = '/';
      strcpy(candidate + length + 1, file);
      if (access(candidate, X_OK) == 0) return execve(candidate, argv, envp);
      if (errno != ENOENT) last_error = errno;
    }
    if (*end == '\0') break;
    at = end;
  }
  errno = last_error;
  return -1;
}

int execvp(const char* file, char* const argv[]) { return execvpe(file, argv, environ); }
int execv(const char* path, char* const argv[]) { return execve(path, argv, environ); }
