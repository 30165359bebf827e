// Test-only seams for system and zlib calls. A test binary linked with
// otacheck_faultinjection has the project libraries' calls to read, write,
// inflateInit2_, malloc and calloc routed through these hooks (the linker's
// --wrap option), so a test can make one call fail, come up short or be
// interrupted. Unset hooks call straight through; the production binary has no
// such seam.
#pragma once

#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <zlib.h>

namespace faults {

using ReadHook = std::function<ssize_t(int fd, void *buffer, size_t count)>;
using WriteHook =
    std::function<ssize_t(int fd, const void *buffer, size_t count)>;
using InflateInitHook = std::function<int(z_streamp stream, int windowBits)>;

extern ReadHook readHook;
extern WriteHook writeHook;
extern InflateInitHook inflateInitHook;

// The real calls, for hooks that pass some calls on.
ssize_t realRead(int fd, void *buffer, size_t count);
ssize_t realWrite(int fd, const void *buffer, size_t count);

// Allocation failure. While armed, every malloc and calloc call of the
// project's code is counted, and the one whose number (from 1) is
// `failingAllocation` returns null; calls of the C and C++ runtimes
// themselves (fopen's buffer, operator new) are neither counted nor failed.
// zlib allocates through the stream's zalloc: a stream that reaches
// inflateInit2_ without one gets a counting allocator while armed, so zlib's
// state and window count (and fail) like the rest. A `failingAllocation` of 0
// counts without failing.
void armAllocationFailure(unsigned long failingAllocation);
void disarmAllocationFailure();
// Allocations counted since the last arming.
unsigned long countedAllocations();

// Arms allocation failure for its lifetime.
class AllocationFailure {
public:
  explicit AllocationFailure(unsigned long failingAllocation) {
    armAllocationFailure(failingAllocation);
  }
  AllocationFailure(const AllocationFailure &) = delete;
  AllocationFailure &operator=(const AllocationFailure &) = delete;
  ~AllocationFailure() { disarmAllocationFailure(); }
};

// Clears every hook when it goes out of scope.
struct HookReset {
  HookReset() = default;
  HookReset(const HookReset &) = delete;
  HookReset &operator=(const HookReset &) = delete;
  ~HookReset() {
    readHook = nullptr;
    writeHook = nullptr;
    inflateInitHook = nullptr;
  }
};

} // namespace faults
