/*
 * Supplies the targets of the linker wrapping: read, write and inflateInit2_ defer to a hook when
 * one is set and otherwise call the __real_ symbol. malloc and calloc return null on one chosen
 * numbered call. Allocation state is three file-level variables that armAllocationFailure resets
 * and sets and disarmAllocationFailure switches off. While armed, a zlib stream with no allocator
 * of its own is given countingZalloc in inflateInit2_, so its allocations join the same count.
 */
#include "FaultInjection.h"

#include <cstdlib>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
}

namespace {

bool allocationArmed = false;
unsigned long allocationCount = 0;
unsigned long failingAllocationNumber = 0;

// Counts one allocation while armed; true when it is the one to fail.
bool allocationFails() {
  if (!allocationArmed) {
    return false;
  }
  // Counting starts at 1: armed with 3, the first two calls succeed, the third returns null and
  // later ones succeed again; armed with 0, the count never equals it, so nothing fails.
  ++allocationCount;
  return allocationCount == failingAllocationNumber;
}

// zlib's allocator for streams initialised while allocation failure is
// armed. zlib checks items * size for overflow itself.
voidpf countingZalloc(voidpf, uInt items, uInt size) {
  // Goes through __real_malloc, so each zlib allocation is counted once here and not again by
  // __wrap_malloc.
  return allocationFails() ? nullptr
                           : __real_malloc(static_cast<size_t>(items) * size);
}

// Frees blocks from countingZalloc; zlib passes the stream's opaque value, which this ignores.
void plainZfree(voidpf, voidpf address) { std::free(address); }

} // namespace

extern "C" {
void *__wrap_malloc(size_t size) {
  return allocationFails() ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size) {
  return allocationFails() ? nullptr : __real_calloc(count, size);
}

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
  // A set hook replaces the whole call, real initialisation included, and receives neither version
  // nor streamSize.
  if (faults::inflateInitHook) {
    return faults::inflateInitHook(stream, windowBits);
  }
  // Only a stream without its own zalloc is changed, and only while armed, so an allocator the
  // caller supplied stays in place.
  if (allocationArmed && stream != nullptr && stream->zalloc == Z_NULL) {
    stream->zalloc = countingZalloc;
    stream->zfree = plainZfree;
    stream->opaque = Z_NULL;
  }
  return __real_inflateInit2_(stream, windowBits, version, streamSize);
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

void armAllocationFailure(unsigned long failingAllocation) {
  // The count is reset before arming, so the failing number counts from this call on.
  allocationCount = 0;
  failingAllocationNumber = failingAllocation;
  allocationArmed = true;
}

void disarmAllocationFailure() { allocationArmed = false; }

// Still gives the last count after disarming, since disarming leaves allocationCount as it is.
unsigned long countedAllocations() { return allocationCount; }

} // namespace faults
