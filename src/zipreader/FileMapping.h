// Read-only mapping of a file range. The reader never copies an archive into
// memory: the central directory and the entry names are used where they lie in
// this mapping.
#pragma once

#include <cstddef>
#include <sys/types.h>

struct FileMapping {
  const unsigned char *data = nullptr; // first byte of the mapped range
  size_t dataLength = 0;               // bytes visible from `data` on
  void *regionStart = nullptr;         // what munmap gets back
  size_t regionLength = 0;
};

// Measures the range from the descriptor's current position to the end of the
// file. The position is restored in every case. Returns 0 and fills both
// outputs, or prints a "zipreader: " line and returns -1 with the outputs
// untouched (position or end unknown, or nothing left to map).
int determineFileRange(int fileDescriptor, off_t *startPosition,
                       size_t *length);

// Maps that range read-only and shared, unrounded. Returns 0 with all four
// fields filled (data == regionStart, dataLength == regionLength), or prints a
// line and returns -1 with `mapping` untouched. The mapping does not own the
// descriptor.
int mapFileReadOnly(int fileDescriptor, FileMapping *mapping);

// Unmaps the region if the record holds one and marks it empty (data and
// dataLength keep their values). A failed munmap prints a line and leaves the
// record as it was, so a later call tries again. An empty record is a no-op.
void releaseMapping(FileMapping *mapping);
