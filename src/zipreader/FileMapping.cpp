#include "zipreader/FileMapping.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

int determineFileRange(int fileDescriptor, off_t *startPosition,
                       size_t *length) {
  const off_t start = lseek(fileDescriptor, 0, SEEK_CUR);
  const off_t end = lseek(fileDescriptor, 0, SEEK_END);
  // Put the position back before looking at either result, so that a failure
  // leaves the descriptor as it was found.
  (void)lseek(fileDescriptor, start, SEEK_SET);
  if (start == -1 || end == -1) {
    std::puts("zipreader: could not determine length of file");
    return -1;
  }
  if (end == start) {
    std::puts("zipreader: file is empty");
    return -1;
  }
  // A position past the end gives a "length" that mmap then refuses.
  *startPosition = start;
  *length = static_cast<size_t>(end - start);
  return 0;
}

int mapFileReadOnly(int fileDescriptor, FileMapping *mapping) {
  off_t start = 0;
  size_t length = 0;
  if (determineFileRange(fileDescriptor, &start, &length) != 0) {
    return -1;
  }
  // The offset is passed unrounded: the reader always maps from offset 0, and
  // an unaligned offset is refused by mmap with its own error.
  void *region =
      mmap(nullptr, length, PROT_READ, MAP_SHARED, fileDescriptor, start);
  if (region == MAP_FAILED) {
    std::printf("zipreader: mmap(%d, R, FILE|SHARED, %d, %d) failed: %s\n",
                static_cast<int>(length), fileDescriptor,
                static_cast<int>(start), std::strerror(errno));
    return -1;
  }
  mapping->data = static_cast<const unsigned char *>(region);
  mapping->dataLength = length;
  mapping->regionStart = region;
  mapping->regionLength = length;
  return 0;
}

void releaseMapping(FileMapping *mapping) {
  if (mapping->regionStart == nullptr && mapping->regionLength == 0) {
    return;
  }
  if (munmap(mapping->regionStart, mapping->regionLength) < 0) {
    std::printf("zipreader: munmap(%p, %d) failed: %s\n", mapping->regionStart,
                static_cast<int>(mapping->regionLength), std::strerror(errno));
    return;
  }
  mapping->regionStart = nullptr;
  mapping->regionLength = 0;
}
