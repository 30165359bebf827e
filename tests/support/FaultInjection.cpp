#include "FaultInjection.h"

extern "C" {
ssize_t __real_read(int fd, void *buffer, size_t count);
ssize_t __real_write(int fd, const void *buffer, size_t count);
int __real_inflateInit2_(z_streamp stream, int windowBits, const char *version,
                         int streamSize);

ssize_t __wrap_read(int fd, void *buffer, size_t count) {
  return faults::readHook ? faults::readHook(fd, buffer, count)
                          : __real_read(fd, buffer, count);
}

ssize_t __wrap_write(int fd, const void *buffer, size_t count) {
  return faults::writeHook ? faults::writeHook(fd, buffer, count)
                           : __real_write(fd, buffer, count);
}

int __wrap_inflateInit2_(z_streamp stream, int windowBits, const char *version,
                         int streamSize) {
  return faults::inflateInitHook
             ? faults::inflateInitHook(stream, windowBits)
             : __real_inflateInit2_(stream, windowBits, version, streamSize);
}
}

namespace faults {

ReadHook readHook;
WriteHook writeHook;
InflateInitHook inflateInitHook;

ssize_t realRead(int fd, void *buffer, size_t count) {
  return __real_read(fd, buffer, count);
}

ssize_t realWrite(int fd, const void *buffer, size_t count) {
  return __real_write(fd, buffer, count);
}

} // namespace faults
