/*
 * Writes an entry's uncompressed bytes to a file descriptor. extractZipEntryToFd packs the
 * descriptor into the context pointer and hands it to processEntryContents together with
 * writeChunkToFd. writeChunkToFd then writes each chunk out completely before the next chunk is
 * produced.
 */
#include "zipreader/Extraction.h"

#include "zipreader/EntryContents.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

bool writeChunkToFd(const unsigned char *bytes, int32_t length,
                    void *processorContext) {
  // This unpacks the descriptor that extractZipEntryToFd packed into the pointer.
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(processorContext));
  ssize_t written = 0;
  for (;;) {
    const ssize_t result =
        write(fd, bytes + written, static_cast<size_t>(length - written));
    // The loop repeats write until the whole chunk is written, resuming after each partial write.
    if (result > 0) {
      written += result;
      if (written == length) {
        return true;
      }
      if (written > length) {
        std::printf("zipreader: write overrun?  (%ld bytes instead of %d)\n",
                    static_cast<long>(written), length);
        return false;
      }
      continue; // a partial write: write the rest
    }
    const int error = errno;
    std::printf(
        "zipreader: Error writing %ld bytes from zip file from %p: %s\n",
        static_cast<long>(length - written),
        static_cast<const void *>(bytes + written), std::strerror(error));
    // The message is printed even for EINTR before the retry. A return of 0, or any other error,
    // ends the extraction.
    if (result < 0 && error == EINTR) {
      continue; // interrupted before writing anything: the same bytes again
    }
    return false;
  }
}

bool extractZipEntryToFd(const ZipArchive *archive, const ZipEntry *entry,
                         int fileDescriptor) {
  void *context =
      reinterpret_cast<void *>(static_cast<intptr_t>(fileDescriptor));
  if (processEntryContents(archive, entry, writeChunkToFd, context)) {
    return true;
  }
  // This line follows whatever lines processEntryContents or writeChunkToFd already printed.
  std::puts("zipreader: Can't extract entry to file.");
  return false;
}
