// Extraction of one entry into a file descriptor that the caller opened for
// writing.
#pragma once

#include "zipreader/ZipArchive.h"

#include <cstdint>

// Writes the entry's whole uncompressed data at the descriptor's current
// position. Returns true on success; otherwise prints the cause's lines, then
// "zipreader: Can't extract entry to file.", and returns false. Bytes written
// before a failure stay. The descriptor is neither positioned nor closed.
bool extractZipEntryToFd(const ZipArchive *archive, const ZipEntry *entry,
                         int fileDescriptor);

// The EntryProcessor behind it: writes the whole chunk to the descriptor
// carried in `processorContext`, completing partial writes and repeating a
// write interrupted by a signal (with a line each time).
bool writeChunkToFd(const unsigned char *bytes, int32_t length,
                    void *processorContext);
