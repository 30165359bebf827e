// The zip reader's records and its face towards callers: open an archive by
// path, look entries up by exact name, close it again. Diagnostics are single
// lines on standard output that begin with "zipreader: ".
#pragma once

#include "zipreader/EntryHashTable.h"
#include "zipreader/FileMapping.h"

#include <cstdint>

// One central directory entry. Sizes, method, time and CRC always come from the
// central directory header, never from the local header, so entries written
// with a trailing data descriptor need no special handling.
struct ZipEntry {
  uint32_t nameLength;        // 0 to 4095
  const char *nameData;       // inside the mapping, not NUL-terminated
  int32_t dataOffset;         // first byte of the stored data
  uint32_t compressedSize;    // bytes stored at dataOffset
  uint32_t uncompressedSize;  // bytes after decompression
  uint32_t compressionMethod; // 0 stored, 8 deflated; others refused later
  uint32_t dosTimeDate;       // time in the low half, date in the high half
  uint32_t crc;               // recorded, never checked
  uint32_t madeBy;            // host system (high byte) is 0 or 3
  uint32_t externalAttributes;
};

// One opened archive. The caller owns the record; the archive owns what its
// fields point to, until closeZipArchive.
struct ZipArchive {
  int32_t fileDescriptor = -1;
  uint32_t entryCount = 0;
  ZipEntry *entries = nullptr;         // ascending name order
  EntryHashTable *nameTable = nullptr; // name -> entry; owns no entry
  FileMapping mapping;                 // the whole archive file
};

// Comparison functions for the name table (stored item first, key second; 0
// when equal). Names are equal when they have the same length and bytes: no
// case folding, no path normalisation. A length difference is returned as the
// stored length minus the other; otherwise the memcmp result.
int compareEntryToName(const void *storedEntry, const void *name);
int compareEntryToEntry(const void *storedEntry, const void *offeredEntry);

// Opens `path` read-only, maps it and indexes its central directory into
// `archive` (whose previous contents are ignored). Returns 0 when open.
// Otherwise `archive` is already closed, and the result is the system error
// number of a failed open (or -1 if none was reported), or -1 for every other
// failure, after the reader's lines. Files of 1 to 21 bytes, and a failed
// open, print nothing.
int openZipArchive(const char *path, ZipArchive *archive);

// The entry named exactly `name` (all bytes up to its NUL), or null. Among
// equal names the first in central directory order is found. The entry lives
// until the archive is closed.
const ZipEntry *findZipEntry(const ZipArchive *archive, const char *name);

// Releases the descriptor, mapping, entry array and table. Calling it again,
// or on a record that a failed open left, does nothing more.
void closeZipArchive(ZipArchive *archive);

// Owns one ZipArchive record's contents: closes it when it goes out of scope.
class ZipArchiveCloser {
public:
  explicit ZipArchiveCloser(ZipArchive *archive) : archive_(archive) {}
  ZipArchiveCloser(const ZipArchiveCloser &) = delete;
  ZipArchiveCloser &operator=(const ZipArchiveCloser &) = delete;
  ~ZipArchiveCloser() { closeZipArchive(archive_); }

private:
  ZipArchive *archive_;
};
