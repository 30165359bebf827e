/*
 * Exercises extractZipEntryToFd on archives built in memory, holding stored entries and method 8
 * (deflate) entries. The extract helper opens the bytes, finds the entry and installs a
 * faults::writeHook only for the extraction call, capturing what the reader prints. Each test can
 * therefore make write partial, failing, interrupted or misreporting. It then checks the returned
 * flag, the exact printed lines and the bytes that reached the output file.
 */
#include "zipreader/Extraction.h"
#include "FaultInjection.h"
#include "StdoutCapture.h"
#include "ZipBuilder.h"
#include "ZipTestHelpers.h"
#include "common/Owned.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

using namespace zipfield;

// The outcome of one extraction: its result, the reader's printed lines, and the output file's
// contents, which stay empty when a target is given.
struct Extraction {
  bool result;
  std::string output;
  std::string written;
};

// Extracts `name` of the archive `bytes` into a fresh file (or into
// `target` when given), with the write hook in place during the call.
Extraction extract(const std::string &bytes, const char *name,
                   faults::WriteHook hook = nullptr,
                   const char *target = nullptr) {
  faults::HookReset resetHooks;
  TempDir dir;
  ZipArchive archive;
  if (openBytes(dir, bytes, archive).result != 0) {
    throw std::runtime_error("archive did not open");
  }
  ZipArchiveCloser closer(&archive);
  const std::string outPath = target ? target : dir.file("out");
  UniqueFd out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  const ZipEntry *entry = findZipEntry(&archive, name);
  // The hook is set only after the archive is open and the entry found, and cleared straight after
  // the call, so only the extraction's own writes pass through it.
  faults::writeHook = std::move(hook);
  StdoutCapture capture;
  const bool result = extractZipEntryToFd(&archive, entry, out.get());
  faults::writeHook = nullptr;
  std::string output = capture.finish();
  // Closes the descriptor before the file is read back; for a given target such as /dev/full
  // nothing is read back.
  out.reset();
  return {result, output, target ? "" : readWholeFile(outPath)};
}

TEST(ExtractZipEntryToFd, WritesStoredAndDeflatedEntriesWhole) {
  const std::string payload = pseudoRandomBytes(100000, 11);
  const std::string bytes = ZipBuilder()
                                .add("stored", payload)
                                .add("deflated", payload, 8)
                                .add("empty", "")
                                .build();
  for (const char *name : {"stored", "deflated"}) {
    const Extraction done = extract(bytes, name);
    EXPECT_TRUE(done.result) << name;
    EXPECT_EQ(done.output, "") << name;
    EXPECT_TRUE(done.written == payload) << name;
  }
  const Extraction empty = extract(bytes, "empty");
  EXPECT_TRUE(empty.result);
  EXPECT_EQ(empty.written, "");
}

TEST(ExtractZipEntryToFd, SizeMismatchKeepsTheWholeDataInTheFile) {
  const std::string payload = pseudoRandomBytes(40000, 2);
  ZipLayout layout;
  std::string bytes = ZipBuilder().add("d", payload, 8).build(&layout);
  // Rewrites only the central directory's uncompressed size, one less than the 40000 bytes the
  // data inflates to.
  putLe32(bytes, layout.centralHeaders[0] + kCentralUncompressedSize, 39999);
  const Extraction done = extract(bytes, "d");
  EXPECT_FALSE(done.result);
  EXPECT_EQ(done.output,
            "zipreader: Size mismatch on inflated file (40000 vs 39999)\n"
            "zipreader: Can't extract entry to file.\n");
  // The mismatch is reported after all 40000 inflated bytes were written, so the file holds them
  // even though the call fails.
  EXPECT_TRUE(done.written == payload);
}

TEST(ExtractZipEntryToFd, FullFileSystem) {
  const std::string payload = pseudoRandomBytes(1000, 4);
  const std::string bytes =
      ZipBuilder().add("stored", payload).add("deflated", payload, 8).build();
  const std::string noSpace = std::strerror(ENOSPC);
  for (const char *name : {"stored", "deflated"}) {
    // Every write to /dev/full fails with ENOSPC, so the first write of the 1000-byte payload
    // fails.
    const Extraction done = extract(bytes, name, nullptr, "/dev/full");
    EXPECT_FALSE(done.result);
    const std::string writing = "zipreader: Error writing 1000 bytes from zip "
                                "file from ";
    // Only the start of the line is fixed. The text after it varies, so the tail is matched from
    // ": " followed by strerror(ENOSPC).
    ASSERT_EQ(done.output.rfind(writing, 0), 0u) << done.output;
    std::string expectedTail = ": " + noSpace + "\n";
    // For a deflated entry the failing write happens in the process function fed by inflate, which
    // adds its own line before the final one.
    if (std::string(name) == "deflated") {
      expectedTail += "zipreader: Process function elected to fail (in "
                      "inflate)\n";
    }
    expectedTail += "zipreader: Can't extract entry to file.\n";
    EXPECT_EQ(done.output.substr(done.output.find(": " + noSpace)),
              expectedTail)
        << name;
  }
}

TEST(ExtractZipEntryToFd, PartialAndInterruptedWritesAreCompleted) {
  const std::string payload = pseudoRandomBytes(50000, 6);
  const std::string bytes =
      ZipBuilder().add("stored", payload).add("deflated", payload, 8).build();
  for (const char *name : {"stored", "deflated"}) {
    // Every write takes at most 1000 bytes: the rest follows without a line.
    const Extraction partial =
        extract(bytes, name, [](int fd, const void *buffer, size_t count) {
          // Each call writes at most 1000 bytes and reports that count, so the extractor must loop
          // over the rest, which it does without printing.
          return faults::realWrite(fd, buffer, std::min<size_t>(count, 1000));
        });
    EXPECT_TRUE(partial.result) << name;
    EXPECT_EQ(partial.output, "") << name;
    EXPECT_TRUE(partial.written == payload) << name;

    // The first write is interrupted before it writes anything.
    int calls = 0;
    const Extraction interrupted =
        extract(bytes, name,
                [&calls](int fd, const void *buffer, size_t count) -> ssize_t {
                  if (calls++ == 0) {
                    errno = EINTR;
                    return -1;
                  }
                  return faults::realWrite(fd, buffer, count);
                });
    // The EINTR failure is printed once, with the 32768-byte count of that first write. The write
    // is then retried instead of the extraction failing.
    EXPECT_TRUE(interrupted.result) << name;
    EXPECT_EQ(
        interrupted.output.rfind(
            "zipreader: Error writing 32768 bytes from zip file from ", 0),
        0u)
        << interrupted.output;
    EXPECT_NE(interrupted.output.find(std::strerror(EINTR)), std::string::npos);
    // Exactly one newline: the EINTR line, with no closing failure line.
    EXPECT_EQ(
        std::count(interrupted.output.begin(), interrupted.output.end(), '\n'),
        1);
    EXPECT_TRUE(interrupted.written == payload) << name;
  }
}

TEST(ExtractZipEntryToFd, OverrunAndZeroWrites) {
  const std::string payload = pseudoRandomBytes(100, 8);
  const std::string bytes =
      ZipBuilder().add("stored", payload).add("deflated", payload, 8).build();
  // Reports one byte more than asked and writes nothing; 101 reported for 100 asked is treated as
  // an overrun and fails the extraction.
  const auto overrun = [](int, const void *, size_t count) {
    return static_cast<ssize_t>(count + 1);
  };
  // Returns zero with errno cleared. No progress counts as a write error, printed with
  // strerror(0).
  const auto nothing = [](int, const void *, size_t) -> ssize_t {
    errno = 0;
    return 0;
  };
  const std::string deflatedLine =
      "zipreader: Process function elected to fail (in inflate)\n";
  const std::string lastLine = "zipreader: Can't extract entry to file.\n";
  for (const char *name : {"stored", "deflated"}) {
    const std::string middle =
        std::string(name) == "deflated" ? deflatedLine : "";
    const Extraction over = extract(bytes, name, overrun);
    EXPECT_FALSE(over.result);
    EXPECT_EQ(over.output,
              "zipreader: write overrun?  (101 bytes instead of 100)\n" +
                  middle + lastLine);
    const Extraction zero = extract(bytes, name, nothing);
    EXPECT_FALSE(zero.result);
    EXPECT_EQ(zero.output.rfind(
                  "zipreader: Error writing 100 bytes from zip file from ", 0),
              0u);
    EXPECT_NE(zero.output.find(": " + std::string(std::strerror(0)) + "\n" +
                               middle + lastLine),
              std::string::npos)
        << zero.output;
  }
}

} // namespace
