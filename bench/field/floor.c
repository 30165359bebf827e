/* The least work that answers the same question as otacheck's reading side:
 * map the package, find the end record, walk the central directory, and write
 * the three entries a check needs into OUTDIR. No checks beyond what keeps
 * it inside the mapping, no index, no hash table, no result logic. Used as
 * the benchmark's floor.
 *
 * Built with -DFLOOR_LOCAL_HEADERS it also reads the first 30 bytes of every
 * entry's local header while walking, as a reader that validates each entry
 * must: the benchmark runs that variant to show what that step alone costs.
 *
 *   floor PACKAGE OUTDIR    exit 0 when all three entries were written
 *   floor                   exit 64 at once (the cost of starting a process)
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

enum { kWanted = 3, kChunk = 32768 };

static const char *const kNames[kWanted] = {
    "scatter.txt", "type.txt", "META-INF/com/google/android/updater-script"};
static const char *const kOutputs[kWanted] = {"scatter", "type", "script"};

static uint32_t get16(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t get32(const unsigned char *p) {
  return get16(p) | get16(p + 2) << 16;
}

static int writeAll(int fd, const unsigned char *data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done <= 0) {
      return -1;
    }
    data += done;
    size -= (size_t)done;
  }
  return 0;
}

static int extract(const unsigned char *base, size_t fileSize,
                   const unsigned char *header, int out) {
  uint32_t method = get16(header + 10);
  uint32_t compressed = get32(header + 20);
  uint32_t local = get32(header + 42);
  if (fileSize < 30 || local > fileSize - 30) {
    return -1;
  }
  size_t data =
      local + 30 + get16(base + local + 26) + get16(base + local + 28);
  if (data > fileSize || compressed > fileSize - data) {
    return -1;
  }
  if (method == 0) {
    return writeAll(out, base + data, compressed);
  }
  if (method != 8) {
    return -1;
  }
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, -15) != Z_OK) {
    return -1;
  }
  unsigned char buffer[kChunk];
  stream.next_in = (unsigned char *)(base + data);
  stream.avail_in = compressed;
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if ((status != Z_OK && status != Z_STREAM_END) ||
        writeAll(out, buffer, sizeof buffer - stream.avail_out) != 0) {
      status = Z_DATA_ERROR;
    }
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? 0 : -1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    return 64;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 22) {
    return 1;
  }
  size_t fileSize = (size_t)info.st_size;
  const unsigned char *base =
      mmap(NULL, fileSize, PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    return 1;
  }
  size_t end = fileSize - 22;
  while (get32(base + end) != 0x06054b50) {
    if (end == 0) {
      return 1;
    }
    end--;
  }
  uint32_t count = get16(base + end + 10);
  size_t at = get32(base + end + 16);
  int found = 0;
  unsigned long localHeaders = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (at > end || end - at < 46 || get32(base + at) != 0x02014b50) {
      return 1;
    }
    size_t nameLength = get16(base + at + 28);
    size_t next =
        at + 46 + nameLength + get16(base + at + 30) + get16(base + at + 32);
    if (next > end) {
      return 1;
    }
#ifdef FLOOR_LOCAL_HEADERS
    size_t local = get32(base + at + 42);
    if (local > end || end - local < 30 || get32(base + local) != 0x04034b50) {
      return 1;
    }
    localHeaders += get16(base + local + 26);
#endif
    for (int w = 0; w < kWanted; w++) {
      if (nameLength == strlen(kNames[w]) &&
          memcmp(base + at + 46, kNames[w], nameLength) == 0) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", argv[2], kOutputs[w]);
        /* Removed first, as otacheck does with its files: truncating a
         * file that still has data makes ext4 flush it on close. */
        unlink(path);
        int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || extract(base, fileSize, base + at, out) != 0) {
          return 1;
        }
        close(out);
        found++;
      }
    }
    at = next;
  }
  munmap((void *)base, fileSize);
  /* Keeps the local header reads from being optimised away. */
  volatile unsigned long sink = localHeaders;
  (void)sink;
  close(fd);
  return found == kWanted ? 0 : 1;
}
