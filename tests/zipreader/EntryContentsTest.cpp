#include "zipreader/EntryContents.h"
#include "FaultInjection.h"
#include "StdoutCapture.h"
#include "ZipBuilder.h"
#include "ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zipfield;

// An open archive made of crafted bytes, with the reader's lines captured per
// processing call.
class OpenedArchive {
public:
  explicit OpenedArchive(const std::string &bytes) {
    const OpenOutcome outcome = openBytes(dir_, bytes, archive_);
    opened_ = outcome.result == 0;
  }
  ~OpenedArchive() { closeZipArchive(&archive_); }
  bool opened() const { return opened_; }
  const ZipArchive &archive() const { return archive_; }
  const ZipEntry &entry(const char *name) const {
    const ZipEntry *found = findZipEntry(&archive_, name);
    if (found == nullptr) {
      throw std::runtime_error(std::string("no entry ") + name);
    }
    return *found;
  }
  // Processes `name` into `sink`; returns the result, lines into `output`.
  bool process(const char *name, ChunkSink &sink, std::string &output) const {
    StdoutCapture capture;
    const bool result =
        processEntryContents(&archive_, &entry(name), collectChunk, &sink);
    output = capture.finish();
    return result;
  }

private:
  TempDir dir_;
  ZipArchive archive_;
  bool opened_ = false;
};

TEST(ProcessEntryContents, DeliversInChunksOfAtMost32768) {
  struct Row {
    size_t size;
    uint16_t method;
    std::vector<int32_t> chunks;
  };
  const std::vector<Row> rows = {
      {0, 0, {}},
      {1, 0, {1}},
      {32768, 0, {32768}},
      {32769, 0, {32768, 1}},
      {100000, 0, {32768, 32768, 32768, 1696}},
      {0, 8, {}},
      {32768, 8, {32768}},
      {100000, 8, {32768, 32768, 32768, 1696}},
      {65536, 8, {32768, 32768}},
  };
  for (const Row &row : rows) {
    const std::string contents = pseudoRandomBytes(row.size, 7);
    OpenedArchive opened(ZipBuilder().add("e", contents, row.method).build());
    ASSERT_TRUE(opened.opened());
    ChunkSink sink;
    std::string output;
    EXPECT_TRUE(opened.process("e", sink, output)) << row.size << " " << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(sink.chunkLengths, row.chunks)
        << row.size << " method " << row.method;
    EXPECT_TRUE(sink.bytes == contents) << row.size;
  }
}

TEST(ProcessEntryContents, CompressibleDeflateStreamsFillWholeChunks) {
  // A highly compressible entry makes inflate fill many output buffers from
  // one input buffer: every chunk but the last is still full.
  const std::string contents(300000, 'a');
  OpenedArchive opened(ZipBuilder().add("e", contents, 8).build());
  ChunkSink sink;
  std::string output;
  ASSERT_TRUE(opened.process("e", sink, output));
  ASSERT_EQ(sink.chunkLengths.size(), 10u);
  for (size_t i = 0; i + 1 < sink.chunkLengths.size(); ++i) {
    EXPECT_EQ(sink.chunkLengths[i], 32768);
  }
  EXPECT_EQ(sink.chunkLengths.back(), 300000 - 9 * 32768);
  EXPECT_TRUE(sink.bytes == contents);
}

TEST(ProcessEntryContents, RefusalsAndTheirLines) {
  const std::string payload = pseudoRandomBytes(70000, 3);
  ZipLayout layout;
  const std::string good = ZipBuilder()
                               .add("stored", payload)
                               .add("deflated", payload, 8)
                               .build(&layout);
  const size_t deflatedSize = rawDeflate(payload).size();
  struct Row {
    const char *defect;
    const char *entry;
    std::function<void(std::string &)> damage;
    bool expectedResult;
    std::string expectedOutput;
    size_t expectedBytes;
  };
  const auto centralField = [&](size_t entry, size_t field) {
    return layout.centralHeaders[entry] + field;
  };
  const std::vector<Row> rows = {
      {"stored sizes that disagree: the compressed size counts", "stored",
       [&](std::string &bytes) {
         putLe32(bytes, centralField(0, kCentralUncompressedSize), 5);
         putLe32(bytes, centralField(0, kCentralCompressedSize), 40000);
       },
       true, "", 40000},
      {"recorded CRC that does not match", "deflated",
       [&](std::string &bytes) {
         putLe32(bytes, centralField(1, kCentralCrc), 0x12345678);
       },
       true, "", payload.size()},
      {"compressed size ending before the deflate stream", "deflated",
       [&](std::string &bytes) {
         putLe32(bytes, centralField(1, kCentralCompressedSize),
                 static_cast<uint32_t>(deflatedSize - 10));
       },
       false, "zipreader: zlib inflate call failed (zerr=-5)\n", 65536},
      {"corrupt deflate data", "deflated",
       [&](std::string &bytes) {
         bytes[layout.dataOffsets[1]] = '\xff'; // reserved block type
       },
       false, "zipreader: zlib inflate call failed (zerr=-3)\n", 0},
      {"wrong uncompressed size of a deflated entry", "deflated",
       [&](std::string &bytes) {
         putLe32(bytes, centralField(1, kCentralUncompressedSize), 1234);
       },
       false, "zipreader: Size mismatch on inflated file (70000 vs 1234)\n",
       payload.size()},
      {"method 12", "stored",
       [&](std::string &bytes) {
         putLe16(bytes, centralField(0, kCentralMethod), 12);
       },
       false, "zipreader: Unsupported compression type 12 for entry 'stored'\n",
       0},
      {"method 14", "deflated",
       [&](std::string &bytes) {
         putLe16(bytes, centralField(1, kCentralMethod), 14);
       },
       false,
       "zipreader: Unsupported compression type 14 for entry 'deflated'\n", 0},
  };
  for (const Row &row : rows) {
    std::string bytes = good;
    row.damage(bytes);
    OpenedArchive opened(bytes);
    ASSERT_TRUE(opened.opened()) << row.defect;
    const int fd = opened.archive().fileDescriptor;
    lseek(fd, 123, SEEK_SET);
    ChunkSink sink;
    std::string output;
    EXPECT_EQ(opened.process(row.entry, sink, output), row.expectedResult)
        << row.defect;
    EXPECT_EQ(output, row.expectedOutput) << row.defect;
    EXPECT_EQ(sink.bytes.size(), row.expectedBytes) << row.defect;
    EXPECT_TRUE(payload.compare(0, sink.bytes.size(), sink.bytes) == 0)
        << row.defect;
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 123) << row.defect;
  }
}

TEST(ProcessEntryContents, AProcessorThatRefusesStopsAtOnce) {
  const std::string payload = pseudoRandomBytes(70000, 5);
  OpenedArchive opened(
      ZipBuilder().add("stored", payload).add("deflated", payload, 8).build());
  struct Row {
    const char *entry;
    int acceptCalls;
    std::string expectedOutput;
  };
  for (const Row &row :
       std::vector<Row>{{"stored", 0, ""},
                        {"stored", 1, ""},
                        {"deflated", 0,
                         "zipreader: Process function elected to fail (in "
                         "inflate)\n"},
                        {"deflated", 2,
                         "zipreader: Process function elected to fail (in "
                         "inflate)\n"}}) {
    ChunkSink sink;
    sink.acceptCalls = row.acceptCalls;
    std::string output;
    EXPECT_FALSE(opened.process(row.entry, sink, output)) << row.entry;
    EXPECT_EQ(output, row.expectedOutput) << row.entry;
    EXPECT_EQ(sink.chunkLengths.size(), static_cast<size_t>(row.acceptCalls));
  }
}

TEST(ProcessEntryContents, ReadAndZlibInitFailures) {
  faults::HookReset resetHooks;
  const std::string payload = pseudoRandomBytes(50000, 9);
  OpenedArchive opened(
      ZipBuilder().add("stored", payload).add("deflated", payload, 8).build());
  const int archiveFd = opened.archive().fileDescriptor;
  // The archive's reads come up short: 3 bytes where more were asked.
  const auto shortRead = [archiveFd](int fd, void *buffer, size_t count) {
    return fd == archiveFd && count > 3 ? faults::realRead(fd, buffer, 3)
                                        : faults::realRead(fd, buffer, count);
  };
  const auto failingRead = [archiveFd](int fd, void *buffer,
                                       size_t count) -> ssize_t {
    if (fd == archiveFd) {
      errno = EIO;
      return -1;
    }
    return faults::realRead(fd, buffer, count);
  };
  struct Row {
    const char *name;
    const char *entry;
    faults::ReadHook read;
    faults::InflateInitHook inflateInit;
    std::string expectedOutput;
  };
  const std::vector<Row> rows = {
      {"short stored read", "stored", shortRead, nullptr,
       "zipreader: Can't read 32768 bytes from zip file: 3\n"},
      {"failed stored read", "stored", failingRead, nullptr,
       "zipreader: Can't read 32768 bytes from zip file: -1\n"},
      {"short deflated read", "deflated", shortRead, nullptr,
       "zipreader: inflate read failed (3 vs 32768)\n"},
      {"failed deflated read", "deflated", failingRead, nullptr,
       "zipreader: inflate read failed (-1 vs 32768)\n"},
      {"zlib version mismatch", "deflated", nullptr,
       [](z_streamp, int) { return Z_VERSION_ERROR; },
       std::string("zipreader: Installed zlib is not compatible with linked "
                   "version (") +
           ZLIB_VERSION + ")\n"},
      {"zlib out of memory", "deflated", nullptr,
       [](z_streamp, int) { return Z_MEM_ERROR; },
       "zipreader: Call to inflateInit2 failed (zerr=-4)\n"},
  };
  for (const Row &row : rows) {
    faults::readHook = row.read;
    faults::inflateInitHook = row.inflateInit;
    ChunkSink sink;
    StdoutCapture capture;
    const bool result = processEntryContents(
        &opened.archive(), &opened.entry(row.entry), collectChunk, &sink);
    faults::readHook = nullptr;
    faults::inflateInitHook = nullptr;
    EXPECT_FALSE(result) << row.name;
    EXPECT_EQ(capture.finish(), row.expectedOutput) << row.name;
    EXPECT_TRUE(sink.chunkLengths.empty()) << row.name;
  }
  // The archive is unchanged and processes normally afterwards.
  ChunkSink sink;
  std::string output;
  EXPECT_TRUE(opened.process("deflated", sink, output));
  EXPECT_TRUE(sink.bytes == payload);
}

} // namespace
