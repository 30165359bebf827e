/*
 * Checks mapFileReadOnly, which maps a descriptor read-only from its current offset to the end of
 * the file, and releaseMapping. A FileMapping keeps data and dataLength for the caller, and
 * regionStart and regionLength for the mapped region. The tests check that the offset is left as
 * it was and that refusals print one line, return -1 and leave the record null. They also check
 * that release clears the region only when unmapping succeeds.
 */
#include "zipreader/FileMapping.h"

#include "StdoutCapture.h"
#include "TempDir.h"
#include "common/Owned.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

struct MapOutcome {
  int result;
  std::string output;
  off_t positionAfter;
};

// Seeks first unless position is negative. It then reads the offset after the call, to show that
// mapping does not move it.
MapOutcome mapAt(int fd, off_t position, FileMapping &mapping) {
  if (position >= 0) {
    lseek(fd, position, SEEK_SET);
  }
  StdoutCapture capture;
  const int result = mapFileReadOnly(fd, &mapping);
  return {result, capture.finish(), lseek(fd, 0, SEEK_CUR)};
}

TEST(FileMapping, MapsFromTheCurrentPositionToTheEnd) {
  TempDir dir;
  const long page = sysconf(_SC_PAGESIZE);
  // One page plus 100 bytes, with 'B' at the start of the second page, so mapping from offset page
  // shows both the start and the length of the tail.
  std::string contents(static_cast<size_t>(page) + 100, 'x');
  contents[0] = 'A';
  contents[static_cast<size_t>(page)] = 'B';
  UniqueFd fd(open(dir.write("file", contents).c_str(), O_RDONLY));

  FileMapping whole{};
  MapOutcome outcome = mapAt(fd.get(), 0, whole);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.positionAfter, 0);
  EXPECT_EQ(whole.dataLength, contents.size());
  EXPECT_EQ(whole.data[0], 'A');
  EXPECT_EQ(static_cast<const void *>(whole.data), whole.regionStart);
  EXPECT_EQ(whole.regionLength, whole.dataLength);
  EXPECT_EQ(std::memcmp(whole.data, contents.data(), contents.size()), 0);
  releaseMapping(&whole);
  EXPECT_EQ(whole.regionStart, nullptr);
  EXPECT_EQ(whole.regionLength, 0u);
  releaseMapping(&whole); // already empty: nothing happens

  FileMapping tail{};
  // The offset is a whole page, as mmap requires of file offsets.
  outcome = mapAt(fd.get(), page, tail);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.positionAfter, page);
  EXPECT_EQ(tail.dataLength, 100u);
  EXPECT_EQ(tail.data[0], 'B');
  releaseMapping(&tail);
}

TEST(FileMapping, RefusalsPrintTheirLineAndLeaveTheRecord) {
  TempDir dir;
  UniqueFd empty(open(dir.write("empty", "").c_str(), O_RDONLY));
  UniqueFd small(open(dir.write("small", "0123456789").c_str(), O_RDONLY));
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  UniqueFd pipeRead(pipeEnds[0]);
  UniqueFd pipeWrite(pipeEnds[1]);

  struct Row {
    const char *name;
    int fd;
    off_t position; // -1: leave as is
    std::string expected;
  };
  const std::string einval = std::strerror(EINVAL);
  // The mmap length in each line is the file's 10 bytes minus the offset. That gives 10 − 3 = 7 at
  // the unaligned offset, which mmap rejects with EINVAL, and 10 − 12 = −2 past the end, where the
  // error text varies so only the prefix is checked.
  const std::vector<Row> rows = {
      {"empty file", empty.get(), 0, "zipreader: file is empty\n"},
      {"positioned at the end", small.get(), 10, "zipreader: file is empty\n"},
      {"pipe cannot seek", pipeRead.get(), -1,
       "zipreader: could not determine length of file\n"},
      {"unaligned offset", small.get(), 3,
       "zipreader: mmap(7, R, FILE|SHARED, " + std::to_string(small.get()) +
           ", 3) failed: " + einval + "\n"},
      {"past the end", small.get(), 12,
       "zipreader: mmap(-2, R, FILE|SHARED, " + std::to_string(small.get()) +
           ", 12) failed: "},
  };
  for (const Row &row : rows) {
    FileMapping mapping{};
    const MapOutcome outcome = mapAt(row.fd, row.position, mapping);
    EXPECT_EQ(outcome.result, -1) << row.name;
    EXPECT_EQ(outcome.output.rfind(row.expected, 0), 0u)
        << row.name << ": " << outcome.output;
    if (row.position >= 0) {
      EXPECT_EQ(outcome.positionAfter, row.position) << row.name;
    }
    EXPECT_EQ(mapping.data, nullptr) << row.name;
    EXPECT_EQ(mapping.regionStart, nullptr) << row.name;
  }
}

TEST(FileMapping, FailedUnmapKeepsTheRecordForARetry) {
  // A region that is not page aligned makes munmap fail with EINVAL.
  FileMapping bogus{};
  alignas(16) static unsigned char byte;
  // byte is 16-aligned, so &byte + 1 is never page aligned.
  bogus.regionStart = &byte + 1;
  bogus.regionLength = 16;
  StdoutCapture capture;
  releaseMapping(&bogus);
  const std::string output = capture.finish();
  EXPECT_NE(output.find("zipreader: munmap("), std::string::npos);
  EXPECT_NE(output.find(", 16) failed: " + std::string(std::strerror(EINVAL))),
            std::string::npos)
      << output;
  EXPECT_EQ(bogus.regionStart, &byte + 1);
  EXPECT_EQ(bogus.regionLength, 16u);
}

} // namespace
