// A file that cannot be rewound (here a FIFO) must not let the second scan
// go on from where the first one stopped: it would meet a later fingerprint
// line in place of the first one.
#include "IdentityCase.h"

#include "TempDir.h"
#include "common/Owned.h"
#include "identity/BuildIdentity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits (up to a few seconds) for a reader to open the FIFO at `path`, hands
// it `contents` and closes, so the reader then meets end of file. False when
// no reader came or the write fell short.
bool feedFifo(const std::string &path, const std::string &contents) {
  using namespace std::chrono_literals;
  for (int attempt = 0; attempt < 5000; ++attempt) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    if (fd.valid()) {
      // The contents are far smaller than the pipe buffer, so this write
      // completes at once.
      return ::write(fd.get(), contents.data(), contents.size()) ==
             static_cast<ssize_t>(contents.size());
    }
    if (errno != ENXIO) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

struct FifoCase {
  const char *name;
  bool scriptIsFifo; // otherwise the build properties are the FIFO
  std::string script;
  std::string build;
  bool strict;
  int regularFileResult; // the same texts as regular files
  int fifoResult;
};

TEST(RewindFailureTest, SecondScanOfAnUnrewindableFileFindsNothing) {
  const std::vector<FifoCase> cases = {
      {"script: fingerprints after the two device lines", true,
       fingerprintLine("A") + deviceLine("X") + deviceLine("X") +
           fingerprintLine("B") + fingerprintLine("C"),
       buildDevice("X") + buildFingerprint("C"), true, 14, 2},
      {"build: a matching fingerprint after the device lines", false,
       deviceLine("X") + fingerprintLine("B"),
       buildFingerprint("A") + buildDevice("X") + buildProduct("X") +
           buildFingerprint("B"),
       true, 14, 15},
      {"build: no rewind when lenient", false,
       deviceLine("X") + fingerprintLine("B"),
       buildFingerprint("A") + buildDevice("X") + buildProduct("X"), false, 0,
       0},
  };
  for (const FifoCase &row : cases) {
    SCOPED_TRACE(row.name);
    expectResults({{"as regular files", row.script, row.build, row.strict,
                    row.regularFileResult}});

    const TempDir dir;
    const std::string scriptPath = dir.file(".script");
    const std::string buildPath = dir.file("build.prop");
    const std::string &fifoPath = row.scriptIsFifo ? scriptPath : buildPath;
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
    if (row.scriptIsFifo) {
      dir.write("build.prop", row.build);
    } else {
      dir.write(".script", row.script);
    }

    auto fed = std::async(std::launch::async, feedFifo, fifoPath,
                          row.scriptIsFifo ? row.script : row.build);
    const int result =
        checkBuildIdentity(row.strict, scriptPath.c_str(), buildPath.c_str());
    EXPECT_TRUE(fed.get());
    EXPECT_EQ(result, row.fifoResult);
  }
}

} // namespace
