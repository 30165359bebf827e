/*
 * Creates each scratch file with mkstemp and unlinks it at once, then reaches it through its
 * /proc/self/fd path while the descriptor stays open. Each write replaces the file's contents.
 * silenceStdout redirects standard output only on its first call, and fail reports a broken check
 * and aborts.
 */
#include "FuzzSupport.h"

#include "common/Owned.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace fuzz {

ScratchFile::ScratchFile(std::string_view slot) {
  const char *folder = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string name =
      std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") +
      "/otacheck-fuzz-" + std::string(slot) + "-XXXXXX";
  fd_.reset(::mkstemp(name.data()));
  if (!fd_.valid()) {
    std::fprintf(stderr, "cannot create %s: %s\n", name.c_str(),
                 std::strerror(errno));
    std::abort();
  }
  ::unlink(name.c_str());
  path_ = "/proc/self/fd/" + std::to_string(fd_.get());
}

void ScratchFile::write(std::string_view bytes) const {
  // Truncating first keeps a short input from leaving the tail of a longer earlier one behind.
  // pwrite writes at explicit offsets, so the descriptor's position does not matter. A result of
  // zero or less ends the loop.
  bool written = ::ftruncate(fd_.get(), 0) == 0;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t count =
        ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                 static_cast<off_t>(done));
    written = count > 0;
    done += written ? static_cast<size_t>(count) : 0;
  }
  if (!written) {
    std::fprintf(stderr, "cannot write %s: %s\n", path_.c_str(),
                 std::strerror(errno));
    std::abort();
  }
}

void silenceStdout() {
  // A function-local static runs freopen once, however often this is called.
  static const bool silenced =
      std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)silenced;
}

void fail(const char *condition, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

} // namespace fuzz
