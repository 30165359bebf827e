/*
 * Shared steps for the zip reader tests: open bytes as an archive, read an entry's name, and
 * record the chunks a callback is fed.
 */
#include "ZipTestHelpers.h"

#include "StdoutCapture.h"

OpenOutcome openBytes(const TempDir &dir, const std::string &bytes,
                      ZipArchive &archive) {
  // Each call writes to the same archive.zip, replacing the previous bytes.
  const std::string path = dir.write("archive.zip", bytes);
  StdoutCapture capture;
  const int result = openZipArchive(path.c_str(), &archive);
  return {result, capture.finish()};
}

std::string entryName(const ZipEntry &entry) {
  // Built from pointer and length, so no terminator is needed.
  return {entry.nameData, entry.nameLength};
}

bool collectChunk(const unsigned char *bytes, int32_t length, void *context) {
  auto *sink = static_cast<ChunkSink *>(context);
  // An acceptCalls of zero refuses before recording anything. A positive count is used up one per
  // accepted chunk, and a negative one never changes, so every chunk is accepted.
  if (sink->acceptCalls == 0) {
    return false;
  }
  if (sink->acceptCalls > 0) {
    sink->acceptCalls -= 1;
  }
  sink->bytes.append(reinterpret_cast<const char *>(bytes),
                     static_cast<size_t>(length));
  sink->chunkLengths.push_back(length);
  return true;
}
