#include "zipreader/CentralDirectory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;

constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kCentralHeaderSize = 46;
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint32_t kNameLengthLimit = 4096;
// Entry data must end below 2^31, since dataOffset is a signed 32-bit value.
constexpr uint64_t kMaxDataEnd = 0x7fffffff;

// Host systems accepted in the high byte of "version made by".
constexpr uint32_t kHostMsDos = 0;
constexpr uint32_t kHostUnix = 3;

// Fields are little-endian and read byte by byte, so no alignment is needed.
uint32_t readLe16(const unsigned char *at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

uint32_t readLe32(const unsigned char *at) {
  return readLe16(at) | readLe16(at + 2) << 16;
}

// Name order of the entry array: bytes of the common length as unsigned
// values, then the shorter name first.
bool nameLess(const ZipEntry &left, const ZipEntry &right) {
  const uint32_t common = std::min(left.nameLength, right.nameLength);
  const int order =
      common == 0 ? 0 : std::memcmp(left.nameData, right.nameData, common);
  return order != 0 ? order < 0 : left.nameLength < right.nameLength;
}

bool failParse(ZipArchive *archive) {
  freeEntryHashTable(archive->nameTable);
  archive->nameTable = nullptr;
  return false;
}

// Checks the name's length and bytes; prints the rejection's lines.
bool isValidName(const unsigned char *name, uint32_t length, uint32_t index) {
  if (length >= kNameLengthLimit) {
    std::printf("zipreader: Filename too long (%d characters)\n",
                static_cast<int>(length));
    std::printf("zipreader: Invalid filename (at %d)\n",
                static_cast<int>(index));
    return false;
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (name[i] < 0x20 || name[i] > 0x7e) {
      std::printf("zipreader: Filename contains invalid character '%03o'\n",
                  static_cast<unsigned>(name[i]));
      std::printf("zipreader: Invalid filename (at %d)\n",
                  static_cast<int>(index));
      return false;
    }
  }
  return true;
}

// Reads central directory header `index` at `position` into `entry` and
// checks it against the file; on success `position` moves to the next
// header. Every check is written as "what remains is smaller than what is
// needed", in 64 bits, so none can wrap.
bool readCentralHeader(const FileMapping &mapping, uint32_t index,
                       uint64_t &position, ZipEntry &entry) {
  const unsigned char *file = mapping.data;
  const uint64_t length = mapping.dataLength;
  const int at = static_cast<int>(index);

  if (position > length || length - position < kCentralHeaderSize) {
    std::printf("zipreader: Ran off the end (at %d)\n", at);
    return false;
  }
  const unsigned char *header = file + position;
  if (readLe32(header) != kCentralHeaderSignature) {
    std::printf("zipreader: Missed a central dir sig (at %d)\n", at);
    return false;
  }
  const uint32_t nameLength = readLe16(header + 28);
  if (length - position - kCentralHeaderSize < nameLength) {
    std::printf("zipreader: Filename ran off the end (at %d)\n", at);
    return false;
  }
  const unsigned char *name = header + kCentralHeaderSize;
  if (!isValidName(name, nameLength, index)) {
    return false;
  }

  entry.nameLength = nameLength;
  entry.nameData = reinterpret_cast<const char *>(name);
  entry.compressionMethod = readLe16(header + 10);
  entry.dosTimeDate = readLe16(header + 12) | readLe16(header + 14) << 16;
  entry.crc = readLe32(header + 16);
  entry.compressedSize = readLe32(header + 20);
  entry.uncompressedSize = readLe32(header + 24);
  entry.madeBy = readLe16(header + 4);
  const uint32_t host = entry.madeBy >> 8;
  if (host != kHostMsDos && host != kHostUnix) {
    std::printf("zipreader: Incompatible \"version made by\": 0x%02x (at %d)\n",
                static_cast<unsigned>(host), at);
    return false;
  }
  entry.externalAttributes = readLe32(header + 38);

  // Sizes and method come from the central header above, never from the local
  // header: entries written with a trailing data descriptor carry zeros there.
  const uint64_t localOffset = readLe32(header + 42);
  if (localOffset > UINTPTR_MAX - reinterpret_cast<uintptr_t>(file)) {
    std::puts("zipreader: Integer overflow adding in parseZipArchive");
    return false;
  }
  if (localOffset > length || length - localOffset < kLocalHeaderSize) {
    std::printf("zipreader: Bad offset to local header: %d (at %d)\n",
                static_cast<int>(localOffset), at);
    return false;
  }
  const unsigned char *local = file + localOffset;
  if (readLe32(local) != kLocalHeaderSignature) {
    std::printf("zipreader: Missed a local header sig (at %d)\n", at);
    return false;
  }
  const uint64_t dataOffset = localOffset + kLocalHeaderSize +
                              readLe16(local + 26) + readLe16(local + 28);
  const uint64_t dataEnd = dataOffset + entry.compressedSize;
  if (dataEnd > kMaxDataEnd) {
    std::puts("zipreader: Integer overflow adding in parseZipArchive");
    return false;
  }
  if (dataEnd > length) {
    std::printf("zipreader: Data ran off the end (at %d)\n", at);
    return false;
  }
  entry.dataOffset = static_cast<int32_t>(dataOffset);

  position += kCentralHeaderSize + nameLength + readLe16(header + 30) +
              readLe16(header + 32);
  return true;
}

// The end record nearest to the end of the file. The scan may run back to the
// start of the file: the comment length is not trusted.
const unsigned char *findEndRecord(const FileMapping &mapping) {
  for (uint64_t offset = mapping.dataLength - kEndRecordSize + 1;
       offset-- > 0;) {
    if (readLe32(mapping.data + offset) == kEndRecordSignature) {
      return mapping.data + offset;
    }
  }
  return nullptr;
}

} // namespace

bool parseZipArchive(ZipArchive *archive, const FileMapping &mapping) {
  const uint32_t firstSignature = readLe32(mapping.data);
  if (firstSignature == kEndRecordSignature) {
    std::puts("zipreader: Found Zip archive, but it looks empty");
    return failParse(archive);
  }
  // Only archives that begin with an entry are accepted: a file with a stub
  // in front of its first entry is refused, silently.
  if (firstSignature != kLocalHeaderSignature) {
    return failParse(archive);
  }

  const unsigned char *endRecord = findEndRecord(mapping);
  if (endRecord == nullptr) {
    std::puts("zipreader: Could not find end-of-central-directory in Zip");
    return failParse(archive);
  }
  const uint32_t count = readLe16(endRecord + 8);
  const uint32_t directoryOffset = readLe32(endRecord + 16);
  if (count == 0 || directoryOffset >= mapping.dataLength) {
    std::printf("zipreader: Invalid entries=%d offset=%d (len=%zd)\n",
                static_cast<int>(count), static_cast<int>(directoryOffset),
                static_cast<ssize_t>(mapping.dataLength));
    return failParse(archive);
  }

  archive->entryCount = count;
  archive->entries =
      static_cast<ZipEntry *>(std::calloc(count, sizeof(ZipEntry)));
  archive->nameTable =
      createEntryHashTable(hashTableSizeForEntries(count), nullptr);
  if (archive->entries == nullptr || archive->nameTable == nullptr) {
    return failParse(archive);
  }

  uint64_t position = directoryOffset;
  for (uint32_t i = 0; i < count; ++i) {
    if (!readCentralHeader(mapping, i, position, archive->entries[i])) {
      return failParse(archive);
    }
  }

  // A stable sort keeps equal names in central directory order, so the first
  // of them is the one filed in the table and found by name. Sorting once
  // instead of inserting each entry in place keeps large archives at
  // O(n log n).
  std::stable_sort(archive->entries, archive->entries + count, nameLess);

  for (uint32_t i = 0; i < count; ++i) {
    const ZipEntry *entry = &archive->entries[i];
    const void *filed = lookupOrAdd(
        archive->nameTable, entryNameHash(entry->nameData, entry->nameLength),
        entry, compareEntryToEntry, true);
    if (filed != entry) {
      std::printf("zipreader: WARNING: duplicate entry '%.*s' in Zip\n",
                  static_cast<int>(entry->nameLength), entry->nameData);
    }
  }
  return true;
}
