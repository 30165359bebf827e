#include "zipreader/EntryContents.h"

#include <algorithm>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodDeflated = 8;
// Raw deflate: no zlib header or trailer, 32 KiB window.
constexpr int kRawDeflateWindowBits = -15;

// Owns a zlib inflate stream from a successful initialisation on, so that it
// is ended on every path out. The record starts zero-filled: zlib then uses
// its default allocator and the stream has no input yet.
class InflateStream {
public:
  InflateStream() = default;
  InflateStream(const InflateStream &) = delete;
  InflateStream &operator=(const InflateStream &) = delete;
  ~InflateStream() {
    if (initialised_) {
      inflateEnd(&stream);
    }
  }

  int initialise() {
    const int result = inflateInit2(&stream, kRawDeflateWindowBits);
    initialised_ = result == Z_OK;
    return result;
  }

  z_stream stream{};

private:
  bool initialised_ = false;
};

} // namespace

bool feedStoredEntry(const ZipArchive *archive, const ZipEntry *entry,
                     EntryProcessor processor, void *processorContext) {
  unsigned char buffer[kEntryChunkSize];
  // For a stored entry the zip format makes both sizes equal; the compressed
  // size is what lies in the file, so it is what is read.
  uint32_t remaining = entry->compressedSize;
  while (remaining > 0) {
    const size_t chunk = std::min<uint32_t>(remaining, kEntryChunkSize);
    const ssize_t got = read(archive->fileDescriptor, buffer, chunk);
    if (got < 0 || static_cast<size_t>(got) != chunk) {
      std::printf("zipreader: Can't read %zu bytes from zip file: %ld\n", chunk,
                  static_cast<long>(got));
      return false;
    }
    if (!processor(buffer, static_cast<int32_t>(chunk), processorContext)) {
      return false;
    }
    remaining -= static_cast<uint32_t>(chunk);
  }
  return true;
}

bool feedDeflatedEntry(const ZipArchive *archive, const ZipEntry *entry,
                       EntryProcessor processor, void *processorContext) {
  unsigned char input[kEntryChunkSize];
  unsigned char output[kEntryChunkSize];
  uint32_t compressedLeft = entry->compressedSize;

  InflateStream inflater;
  z_stream &stream = inflater.stream;
  stream.next_out = output;
  stream.avail_out = kEntryChunkSize;
  const int initResult = inflater.initialise();
  if (initResult == Z_VERSION_ERROR) {
    std::printf("zipreader: Installed zlib is not compatible with linked "
                "version (%s)\n",
                ZLIB_VERSION);
    return false;
  }
  if (initResult != Z_OK) {
    std::printf("zipreader: Call to inflateInit2 failed (zerr=%d)\n",
                initResult);
    return false;
  }

  for (;;) {
    if (stream.avail_in == 0) {
      // Once the compressed bytes are used up this reads nothing, and inflate
      // reports Z_BUF_ERROR if the stream has not ended by then.
      const size_t chunk = std::min<uint32_t>(compressedLeft, kEntryChunkSize);
      const ssize_t got = read(archive->fileDescriptor, input, chunk);
      if (got < 0 || static_cast<size_t>(got) != chunk) {
        std::printf("zipreader: inflate read failed (%d vs %ld)\n",
                    static_cast<int>(got), static_cast<long>(chunk));
        return false;
      }
      compressedLeft -= static_cast<uint32_t>(chunk);
      stream.next_in = input;
      stream.avail_in = static_cast<uInt>(chunk);
    }

    const int zerr = inflate(&stream, Z_NO_FLUSH);
    if (zerr != Z_OK && zerr != Z_STREAM_END) {
      std::printf("zipreader: zlib inflate call failed (zerr=%d)\n", zerr);
      return false;
    }

    const bool outputFull = stream.avail_out == 0;
    const bool outputPending =
        zerr == Z_STREAM_END && stream.avail_out < kEntryChunkSize;
    if (outputFull || outputPending) {
      const auto produced = static_cast<int32_t>(stream.next_out - output);
      if (!processor(output, produced, processorContext)) {
        std::puts("zipreader: Process function elected to fail (in inflate)");
        return false;
      }
      stream.next_out = output;
      stream.avail_out = kEntryChunkSize;
    }
    if (zerr == Z_STREAM_END) {
      break;
    }
  }

  // Leftover input after the end of the stream is ignored. The size is only
  // compared now, so all output has already reached the processor.
  if (stream.total_out != entry->uncompressedSize) {
    std::printf("zipreader: Size mismatch on inflated file (%ld vs %ld)\n",
                static_cast<long>(stream.total_out),
                static_cast<long>(entry->uncompressedSize));
    return false;
  }
  return true;
}

bool processEntryContents(const ZipArchive *archive, const ZipEntry *entry,
                          EntryProcessor processor, void *processorContext) {
  const int fd = archive->fileDescriptor;
  const off_t savedPosition = lseek(fd, 0, SEEK_CUR);
  (void)lseek(fd, entry->dataOffset, SEEK_SET);

  bool delivered = false;
  switch (entry->compressionMethod) {
  case kMethodStored:
    delivered = feedStoredEntry(archive, entry, processor, processorContext);
    break;
  case kMethodDeflated:
    delivered = feedDeflatedEntry(archive, entry, processor, processorContext);
    break;
  default:
    std::printf("zipreader: Unsupported compression type %d for entry '%.*s'\n",
                static_cast<int>(entry->compressionMethod),
                static_cast<int>(entry->nameLength), entry->nameData);
    break;
  }

  (void)lseek(fd, savedPosition, SEEK_SET);
  return delivered;
}
