// Shared steps of the zip reader tests: open crafted bytes as an archive and
// collect what the reader printed.
#pragma once

#include "TempDir.h"
#include "zipreader/ZipArchive.h"

#include <cstdint>
#include <string>
#include <vector>

struct OpenOutcome {
  int result;
  std::string output; // the reader's lines
};

// Writes `bytes` to a file in `dir` and opens it into `archive`.
OpenOutcome openBytes(const TempDir &dir, const std::string &bytes,
                      ZipArchive &archive);

// The entry's name as a string.
std::string entryName(const ZipEntry &entry);

// Collects the chunks an EntryProcessor receives.
struct ChunkSink {
  std::string bytes;
  std::vector<int32_t> chunkLengths;
  int acceptCalls = -1; // calls to accept before refusing; -1: all
};
bool collectChunk(const unsigned char *bytes, int32_t length, void *context);
