#include "UnlinkHook.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace {

std::function<void(const char *)> *installedHook = nullptr;

} // namespace

UnlinkHook::UnlinkHook(std::function<void(const char *path)> afterRemoval)
    : afterRemoval_(std::move(afterRemoval)) {
  installedHook = &afterRemoval_;
}

UnlinkHook::~UnlinkHook() { installedHook = nullptr; }

extern "C" int __real_unlink(const char *path);

// The linker's --wrap=unlink routes every unlink call of the test program's
// own objects here (the libraries under test included); shared libraries
// keep the C library's.
extern "C" int __wrap_unlink(const char *path) {
  const int result = __real_unlink(path);
  if (installedHook != nullptr) {
    const int savedErrno = errno;
    // Uninstalled while it runs, so a hook that removes files itself does not
    // call itself again.
    std::function<void(const char *)> *hook =
        std::exchange(installedHook, nullptr);
    (*hook)(path);
    installedHook = hook;
    errno = savedErrno;
  }
  return result;
}
