// Test-only seams for system and zlib calls. A test binary linked with
// otacheck_faultinjection has the project libraries' calls to read, write and
// inflateInit2_ routed through these hooks (the linker's --wrap option), so a
// test can make one call fail, come up short or be interrupted. Unset hooks
// call straight through; the production binary has no such seam.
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
