// Holds what the addon takes from the C library to glibc 2.28, the oldest glibc the official
// Node binaries run on, whatever glibc it is built against.
//
// glibc 2.34 moved libpthread and libdl into libc and gave their functions new symbol versions;
// 2.33 made fstat64 a function of libc (before, an inline call of __fxstat64). The old versions
// are still exported, so each function the addon uses (its own code, mimalloc's, and the
// libstdc++ and libgcc code linked in statically) is defined here as a forwarder to the old
// version. The addon's version script keeps these definitions local: every reference inside the
// addon binds to them, and nothing outside it sees them. Each group applies only where the
// headers are new enough to produce the newer reference.
//
// The addon lists libpthread.so.0 and libdl.so.2 among its dependencies (cmake/self_contained.cmake):
// before 2.34 the old versions live there, and a version is looked up by name in every loaded
// library, so they are found whatever the host process loaded.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

#if defined(__x86_64__)
#define KORVATH_GLIBC_BASE "GLIBC_2.2.5"
#define KORVATH_STAT_VERSION 1
#elif defined(__aarch64__)
#define KORVATH_GLIBC_BASE "GLIBC_2.17"
#define KORVATH_STAT_VERSION 0
#else
#error "name this architecture's first glibc symbol version and its stat version here"
#endif

// Declares korvath_glibc_NAME, of NAME's own type, as a reference to NAME at the architecture's
// first version.
#define KORVATH_OLD_VERSION(name)                  \
  extern __typeof__(name) korvath_glibc_##name; \
  __asm__(".symver korvath_glibc_" #name ", " #name "@" KORVATH_GLIBC_BASE)

#if __GLIBC_PREREQ(2, 34)
KORVATH_OLD_VERSION(dlopen);
KORVATH_OLD_VERSION(dlsym);
KORVATH_OLD_VERSION(dlclose);
KORVATH_OLD_VERSION(pthread_once);
KORVATH_OLD_VERSION(pthread_key_create);
KORVATH_OLD_VERSION(pthread_setspecific);

void* dlopen(const char* file, int mode) { return korvath_glibc_dlopen(file, mode); }
void* dlsym(void* handle, const char* name) { return korvath_glibc_dlsym(handle, name); }
int dlclose(void* handle) { return korvath_glibc_dlclose(handle); }
int pthread_once(pthread_once_t* once, void (*init)(void)) { return korvath_glibc_pthread_once(once, init); }
int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return korvath_glibc_pthread_key_create(key, destructor);
}
int pthread_setspecific(pthread_key_t key, const void* value) { return korvath_glibc_pthread_setspecific(key, value); }

// libgcc's thread support takes the presence of this one as the sign that threads are in use;
// no header declares it.
int __pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
KORVATH_OLD_VERSION(__pthread_key_create);
int __pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return korvath_glibc___pthread_key_create(key, destructor);
}
#endif

#if __GLIBC_PREREQ(2, 33)
int __fxstat64(int version, int fd, struct stat64* info);
KORVATH_OLD_VERSION(__fxstat64);
int fstat64(int fd, struct stat64* info) { return korvath_glibc___fxstat64(KORVATH_STAT_VERSION, fd, info); }
#endif

// libstdc++ reads this flag (glibc 2.32) to skip atomic operations while a process has one
// thread. Held at 0 here, it always takes the thread-safe path, which is right in any process.
#if __has_include(<sys/single_threaded.h>)
char __libc_single_threaded = 0;
#endif

// libgcc's unwinder finds an address's unwind tables through this (glibc 2.35). The module is
// built without exceptions and catches none; the C++ runtime throws only on a failure that ends
// the process anyway. Answering "not found" makes such a throw end in std::terminate at once.
#ifdef DLFO_STRUCT_HAS_EH_DBASE
int _dl_find_object(void* address, struct dl_find_object* result) {
  (void)address;
  (void)result;
  return -1;
}
#endif
