// Lets a test act in the moment right after a file is removed, the way another
// program writing to the same folder could: a test binary linked with
// --wrap=unlink has its unlink calls perform the real removal, then call the
// installed hook with the path. Without a hook, unlink behaves as usual.
#pragma once

#include <functional>

class UnlinkHook {
public:
  // Installs `afterRemoval` until the hook goes out of scope. It is called for
  // every unlink, whether the removal succeeded or not, and must not throw.
  explicit UnlinkHook(std::function<void(const char *path)> afterRemoval);
  UnlinkHook(const UnlinkHook &) = delete;
  UnlinkHook &operator=(const UnlinkHook &) = delete;
  ~UnlinkHook();

private:
  std::function<void(const char *path)> afterRemoval_;
};
