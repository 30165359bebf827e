// The central directory parser: decides whether a mapped file is an archive
// this reader accepts and builds its index.
#pragma once

#include "zipreader/ZipArchive.h"

// Checks the mapped file (at least 22 bytes) and fills entryCount, entries (in
// ascending name order; equal names keep central directory order) and
// nameTable. Returns true on success. On failure it prints the rejection's
// lines, frees the table and sets nameTable to null; an allocated entry array
// is left for closeZipArchive. Duplicate names are warned about, not refused.
bool parseZipArchive(ZipArchive *archive, const FileMapping &mapping);
