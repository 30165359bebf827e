#include "zipreader/CentralDirectory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// Sorting the entry array. Names are compared as unsigned bytes, a name that
// is a prefix of another sorting first, and equal names keep their central
// directory order, so the first of them is the one filed in the table and
// found by name. Rather than compare whole names, which lie scattered through
// the mapping, entries are sorted by 8-byte slices of their names, one slice
// at a time (a most-significant-digit radix order with a stable sort per
// digit), which touches each name a few times instead of O(log n) times.
struct SortItem {
  uint64_t key;     // the name's bytes [depth, depth + 8), big-endian
  uint64_t nextKey; // the bytes [depth + 8, depth + 16), while still valid
  uint32_t index;   // position of the entry in central directory order
  uint32_t hash;    // entryNameHash of the name, computed during the walk
};

constexpr uint32_t kSliceBytes = 8;

// Names hold only printable bytes, never 0, so padding a short name with 0
// makes it sort before every longer name that it is a prefix of.
uint64_t nameSlice(const ZipEntry &entry, uint32_t depth) {
  uint64_t key = 0;
  for (uint32_t i = depth; i < depth + kSliceBytes; ++i) {
    const uint32_t byte = i < entry.nameLength
                              ? static_cast<unsigned char>(entry.nameData[i])
                              : 0;
    key = key << 8 | byte;
  }
  return key;
}

// Below this many items a comparison sort beats the radix passes' fixed cost.
constexpr size_t kRadixThreshold = 64;

// Stable sort of `items` by key, least significant byte first; `scratch` has
// room for `count` items. Passes in which every key has the same byte are
// skipped.
void radixSortByKey(SortItem *items, SortItem *scratch, size_t count) {
  SortItem *from = items;
  SortItem *to = scratch;
  for (unsigned shift = 0; shift < 64; shift += 8) {
    std::array<size_t, 257> starts{};
    for (size_t i = 0; i < count; ++i) {
      starts[((from[i].key >> shift) & 0xff) + 1] += 1;
    }
    if (std::find(starts.begin(), starts.end(), count) != starts.end()) {
      continue;
    }
    for (size_t digit = 1; digit < starts.size(); ++digit) {
      starts[digit] += starts[digit - 1];
    }
    for (size_t i = 0; i < count; ++i) {
      to[starts[(from[i].key >> shift) & 0xff]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != items) {
    std::copy(from, from + count, items);
  }
}

// Sorts items whose `key` holds the slice at `depth`. The first two slices
// are taken in central directory order, while the names are read in the
// order they lie in the mapping; deeper slices are only needed for names that
// share 16 bytes past the common prefix.
void sortByName(SortItem *items, SortItem *scratch, size_t count,
                const ZipEntry *entries, uint32_t depth, bool nextKeyValid) {
  if (count < kRadixThreshold) {
    std::stable_sort(items, items + count,
                     [](const SortItem &left, const SortItem &right) {
                       return left.key < right.key;
                     });
  } else {
    radixSortByKey(items, scratch, count);
  }
  const uint32_t nextDepth = depth + kSliceBytes;
  for (size_t start = 0; start < count;) {
    size_t end = start + 1;
    while (end < count && items[end].key == items[start].key) {
      ++end;
    }
    // Equal slices that end every name in the run mean equal names, which
    // stay in central directory order.
    const auto longer = [&](const SortItem &item) {
      return entries[item.index].nameLength > nextDepth;
    };
    if (end - start > 1 && std::any_of(items + start, items + end, longer)) {
      for (size_t i = start; i < end; ++i) {
        const ZipEntry &entry = entries[items[i].index];
        items[i].key =
            nextKeyValid ? items[i].nextKey : nameSlice(entry, nextDepth);
      }
      sortByName(items + start, scratch, end - start, entries, nextDepth,
                 false);
    }
    start = end;
  }
}

// Length of the prefix that two names share.
uint32_t sharedPrefix(const ZipEntry &left, const ZipEntry &right,
                      uint32_t limit) {
  uint32_t length = 0;
  while (length < limit && left.nameData[length] == right.nameData[length]) {
    ++length;
  }
  return length;
}

// Moves entries[items[i].index] to position i, following the permutation's
// cycles so that no second entry array is needed.
void permuteEntries(ZipEntry *entries, SortItem *items, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (items[i].index == i) {
      continue;
    }
    const ZipEntry first = entries[i];
    size_t target = i;
    for (;;) {
      const size_t source = items[target].index;
      items[target].index = static_cast<uint32_t>(target);
      if (source == i) {
        entries[target] = first;
        break;
      }
      entries[target] = entries[source];
      target = source;
    }
  }
}

struct FreeDeleter {
  void operator()(void *memory) const { std::free(memory); }
};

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

  // The sort order is worked out on this side array, then applied to the
  // entries once. Like the two above, its allocation failing refuses the
  // archive without a message.
  // The second half is scratch space for the sort.
  const std::unique_ptr<SortItem[], FreeDeleter> items(static_cast<SortItem *>(
      std::malloc(2 * size_t{count} * sizeof(SortItem))));
  if (items == nullptr) {
    return failParse(archive);
  }

  // The prefix that all names share decides nothing, so the sort starts
  // after it.
  uint32_t commonPrefix = 0;
  uint64_t position = directoryOffset;
  for (uint32_t i = 0; i < count; ++i) {
    ZipEntry &entry = archive->entries[i];
    if (!readCentralHeader(mapping, i, position, entry)) {
      return failParse(archive);
    }
    items[i] = {0, 0, i, entryNameHash(entry.nameData, entry.nameLength)};
    const ZipEntry &first = archive->entries[0];
    commonPrefix = i == 0
                       ? entry.nameLength
                       : sharedPrefix(first, entry,
                                      std::min(commonPrefix, entry.nameLength));
  }

  for (uint32_t i = 0; i < count; ++i) {
    const ZipEntry &entry = archive->entries[i];
    items[i].key = nameSlice(entry, commonPrefix);
    items[i].nextKey = nameSlice(entry, commonPrefix + kSliceBytes);
  }
  sortByName(items.get(), items.get() + count, count, archive->entries,
             commonPrefix, true);
  permuteEntries(archive->entries, items.get(), count);

  for (uint32_t i = 0; i < count; ++i) {
    const ZipEntry *entry = &archive->entries[i];
    const void *filed = lookupOrAdd(archive->nameTable, items[i].hash, entry,
                                    compareEntryToEntry, true);
    if (filed != entry) {
      std::printf("zipreader: WARNING: duplicate entry '%.*s' in Zip\n",
                  static_cast<int>(entry->nameLength), entry->nameData);
    }
  }
  return true;
}
