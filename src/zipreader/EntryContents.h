// Delivers one entry's uncompressed bytes, stored or deflated, in chunks of at
// most 32,768 bytes. Data is read through the archive's descriptor, not the
// mapping, and memory use does not grow with the entry's size.
#pragma once

#include "zipreader/ZipArchive.h"

#include <cstdint>

inline constexpr int32_t kEntryChunkSize = 32768;

// Receives each chunk (1 to 32,768 bytes, valid only during the call) and the
// caller's context. Returning false stops the processing, which then fails.
using EntryProcessor = bool (*)(const unsigned char *bytes, int32_t length,
                                void *processorContext);

// Seeks to the entry's data, feeds it to `processor` and restores the
// descriptor's position. Returns true when the whole entry was delivered and
// accepted; false after the reader's lines otherwise (unsupported method, a
// failed or short read, a zlib failure, a size mismatch). The recorded CRC is
// never checked.
bool processEntryContents(const ZipArchive *archive, const ZipEntry *entry,
                          EntryProcessor processor, void *processorContext);

// The two paths of processEntryContents; the descriptor is already positioned.
bool feedStoredEntry(const ZipArchive *archive, const ZipEntry *entry,
                     EntryProcessor processor, void *processorContext);
bool feedDeflatedEntry(const ZipArchive *archive, const ZipEntry *entry,
                       EntryProcessor processor, void *processorContext);
