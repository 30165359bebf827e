// Archive bytes: opens the input as a zip archive, looks up the names the
// check uses and every entry's own name, and runs every entry's data through
// a sink. On a successful open it asserts what the rest of the tool relies on.
#include "FuzzSupport.h"

#include "zipreader/EntryContents.h"
#include "zipreader/Extraction.h"
#include "zipreader/ZipArchive.h"

#include "common/Owned.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>

namespace {

constexpr const char *kCheckNames[] = {
    "scatter.txt", "type.txt", "META-INF/com/google/android/updater-script"};

constexpr uint64_t kDataEndLimit = uint64_t{1} << 31;

std::string_view nameOf(const ZipEntry &entry) {
  return {entry.nameData, entry.nameLength};
}

// The reader's name order: unsigned bytes, a name that is a prefix of another
// first.
bool nameBefore(std::string_view left, std::string_view right) {
  const size_t common = std::min(left.size(), right.size());
  const int order = std::memcmp(left.data(), right.data(), common);
  return order != 0 ? order < 0 : left.size() < right.size();
}

// Every central directory header lies after the one before it (the walk only
// moves forward), so a name's address in the mapping gives its header's place
// in central directory order.
const ZipEntry *firstInDirectory(const ZipArchive &archive,
                                 std::string_view name) {
  const ZipEntry *first = nullptr;
  for (uint32_t i = 0; i < archive.entryCount; ++i) {
    const ZipEntry &entry = archive.entries[i];
    if (nameOf(entry) == name &&
        (first == nullptr || entry.nameData < first->nameData)) {
      first = &entry;
    }
  }
  return first;
}

void checkLookup(const ZipArchive &archive, const char *name) {
  const ZipEntry *found = findZipEntry(&archive, name);
  FUZZ_CHECK(found == firstInDirectory(archive, name));
}

struct Sink {
  uint64_t delivered = 0;
};

bool countChunk(const unsigned char *bytes, int32_t length, void *context) {
  FUZZ_CHECK(bytes != nullptr);
  FUZZ_CHECK(length > 0 && length <= kEntryChunkSize);
  auto *sink = static_cast<Sink *>(context);
  sink->delivered += static_cast<uint64_t>(length);
  // Touch the first and last byte, so a chunk that is not wholly readable
  // shows up under AddressSanitizer.
  volatile unsigned char edge = bytes[0];
  edge = bytes[length - 1];
  (void)edge;
  return true;
}

void checkEntries(const ZipArchive &archive, size_t fileSize) {
  FUZZ_CHECK(archive.entryCount >= 1 && archive.entryCount <= 65535);
  FUZZ_CHECK(archive.entries != nullptr && archive.nameTable != nullptr);
  FUZZ_CHECK(archive.mapping.dataLength == fileSize);
  const auto *fileStart = reinterpret_cast<const char *>(archive.mapping.data);
  for (uint32_t i = 0; i < archive.entryCount; ++i) {
    const ZipEntry &entry = archive.entries[i];
    FUZZ_CHECK(entry.nameLength < 4096);
    FUZZ_CHECK(entry.nameData >= fileStart &&
               entry.nameLength <=
                   fileSize - static_cast<size_t>(entry.nameData - fileStart));
    for (const char c : nameOf(entry)) {
      FUZZ_CHECK(c >= 0x20 && c <= 0x7e);
    }
    FUZZ_CHECK((entry.madeBy >> 8) == 0 || (entry.madeBy >> 8) == 3);
    FUZZ_CHECK(entry.dataOffset >= 0);
    const uint64_t dataEnd =
        static_cast<uint64_t>(entry.dataOffset) + entry.compressedSize;
    FUZZ_CHECK(dataEnd <= fileSize);
    FUZZ_CHECK(dataEnd < kDataEndLimit);
    if (i > 0) {
      const ZipEntry &before = archive.entries[i - 1];
      FUZZ_CHECK(!nameBefore(nameOf(entry), nameOf(before)));
      // Equal names keep their central directory order.
      FUZZ_CHECK(nameOf(entry) != nameOf(before) ||
                 before.nameData < entry.nameData);
    }
  }
}

// Many headers may share one deflated stream that inflates a thousandfold;
// extracting a bounded number keeps one input's run short.
constexpr uint32_t kExtractedEntries = 32;

void extract(const ZipArchive &archive, const ZipEntry &entry, int sinkFd) {
  Sink sink;
  const bool processed =
      processEntryContents(&archive, &entry, countChunk, &sink);
  if (processed && entry.compressionMethod == 0) {
    FUZZ_CHECK(sink.delivered == entry.compressedSize);
  } else if (processed) {
    FUZZ_CHECK(entry.compressionMethod == 8);
    FUZZ_CHECK(sink.delivered == entry.uncompressedSize);
  }
  // The same data once more through the writer the check uses; it must
  // come to the same verdict.
  FUZZ_CHECK(extractZipEntryToFd(&archive, &entry, sinkFd) == processed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::silenceStdout();
  static const fuzz::ScratchFile file("archive");
  file.write({reinterpret_cast<const char *>(data), size});

  ZipArchive archive;
  const int opened = openZipArchive(file.path(), &archive);
  if (opened != 0) {
    // A failed open leaves nothing behind.
    FUZZ_CHECK(opened == -1);
    FUZZ_CHECK(archive.fileDescriptor == -1);
    FUZZ_CHECK(archive.entries == nullptr && archive.nameTable == nullptr);
    return 0;
  }
  const ZipArchiveCloser closer(&archive);
  checkEntries(archive, size);
  const UniqueFd sinkFd(::open("/dev/null", O_WRONLY));
  FUZZ_CHECK(sinkFd.valid());
  for (const char *name : kCheckNames) {
    checkLookup(archive, name);
    if (const ZipEntry *entry = findZipEntry(&archive, name)) {
      extract(archive, *entry, sinkFd.get());
    }
  }
  for (uint32_t i = 0; i < archive.entryCount; ++i) {
    const std::string name(nameOf(archive.entries[i]));
    checkLookup(archive, name.c_str());
    if (i < kExtractedEntries) {
      extract(archive, archive.entries[i], sinkFd.get());
    }
  }
  return 0;
}
