// Shared pieces of the fuzz targets: a scratch file that each input is written
// to (the readers under test take paths), a check that aborts with its
// condition, and quiet standard output (the zip reader prints a line for
// every refused archive, which would drown the fuzzer's own output).
#pragma once

#include "common/Owned.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every target defines this; libFuzzer drives it, and so does the replay
// entry point that runs a folder of inputs through it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzz {

// A private file under $TMPDIR (or /tmp), removed from its folder as soon as
// it is made: libFuzzer ends a run without destructors, so nothing may be left
// to clean up. The readers under test open it again by its /proc/self/fd
// path. `slot` names the file while it is being made.
class ScratchFile {
public:
  explicit ScratchFile(std::string_view slot);
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;

  // Replaces the file's contents with `bytes`.
  void write(std::string_view bytes) const;
  const char *path() const { return path_.c_str(); }

private:
  UniqueFd fd_;
  std::string path_;
};

// Sends standard output to /dev/null, once per process.
void silenceStdout();

// Reports a broken invariant on standard error and aborts, so that both
// libFuzzer and the replay run treat it as a crash.
[[noreturn]] void fail(const char *condition, const char *file, int line);

} // namespace fuzz

#define FUZZ_CHECK(condition)                                                  \
  ((condition) ? static_cast<void>(0)                                          \
               : fuzz::fail(#condition, __FILE__, __LINE__))
