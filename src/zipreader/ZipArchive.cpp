/*
 * Opens an archive file, maps it read-only and lets parseZipArchive index its central directory
 * into the caller's record. Until parsing succeeds the mapping stays local, so a failed open can
 * undo its work without freeing anything twice. Name lookups hash the name and search the name
 * table without adding to it. Names compare by length first, then by bytes.
 */
#include "zipreader/ZipArchive.h"

#include "zipreader/CentralDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The smallest end-of-central-directory record.
constexpr size_t kEndRecordSize = 22;

int compareNames(uint32_t storedLength, const char *storedName,
                 size_t otherLength, const char *otherName) {
  if (storedLength != otherLength) {
    // The subtraction runs in 64 bits so a shorter stored name cannot wrap to a large unsigned
    // value: stored 3 against other 5 gives -2.
    return static_cast<int>(static_cast<int64_t>(storedLength) -
                            static_cast<int64_t>(otherLength));
  }
  // Zero-length names compare equal without reading either pointer.
  return storedLength == 0 ? 0
                           : std::memcmp(storedName, otherName, storedLength);
}

} // namespace

int compareEntryToName(const void *storedEntry, const void *name) {
  const auto *entry = static_cast<const ZipEntry *>(storedEntry);
  const auto *text = static_cast<const char *>(name);
  return compareNames(entry->nameLength, entry->nameData, std::strlen(text),
                      text);
}

int compareEntryToEntry(const void *storedEntry, const void *offeredEntry) {
  const auto *stored = static_cast<const ZipEntry *>(storedEntry);
  const auto *offered = static_cast<const ZipEntry *>(offeredEntry);
  return compareNames(stored->nameLength, stored->nameData, offered->nameLength,
                      offered->nameData);
}

int openZipArchive(const char *path, ZipArchive *archive) {
  *archive = ZipArchive{};
  archive->fileDescriptor = -1;
  // Held here rather than in the record, so that closeZipArchive on a failure path finds the
  // record's mapping empty and the release below runs exactly once.
  FileMapping mapping{};
  int result = -1;

  archive->fileDescriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (archive->fileDescriptor < 0) {
    result = errno != 0 ? errno : -1;
  } else if (mapFileReadOnly(archive->fileDescriptor, &mapping) != 0) {
    std::printf("zipreader: Map of '%s' failed\n", path);
  } else if (mapping.dataLength < kEndRecordSize) {
    // Too short to hold even an empty archive; refused without a message.
  } else if (parseZipArchive(archive, mapping)) {
    // From here on the archive alone owns the mapping.
    archive->mapping = mapping;
    return 0;
  }

  closeZipArchive(archive);
  if (mapping.data != nullptr) {
    releaseMapping(&mapping);
  }
  return result;
}

const ZipEntry *findZipEntry(const ZipArchive *archive, const char *name) {
  const size_t length = std::strlen(name);
  // false makes this a lookup only: a missing name yields null and the table is left unchanged.
  return static_cast<const ZipEntry *>(
      lookupOrAdd(archive->nameTable, entryNameHash(name, length), name,
                  compareEntryToName, false));
}

void closeZipArchive(ZipArchive *archive) {
  if (archive->fileDescriptor >= 0) {
    close(archive->fileDescriptor);
  }
  if (archive->mapping.data != nullptr) {
    releaseMapping(&archive->mapping);
  }
  std::free(archive->entries);
  freeEntryHashTable(archive->nameTable);
  // releaseMapping leaves data set, so a second close calls it again; that call is a no-op because
  // the region was already cleared.
  archive->fileDescriptor = -1;
  archive->nameTable = nullptr;
  archive->entries = nullptr;
}
