// Builds zip archives byte by byte for tests: one good archive, whose field
// offsets are reported so that a test can damage exactly one field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ZipBuilderEntry {
  std::string name;
  std::string contents;     // uncompressed bytes
  uint16_t method = 0;      // 0 stored, 8 raw deflate; others stored as-is
  uint16_t madeBy = 0x031e; // Unix host, version 3.0
  std::string extra;        // extra field, in both headers
  std::string comment;      // file comment, central header only
};

// Where the builder put each record, for patching.
struct ZipLayout {
  std::vector<size_t> localHeaders;   // offset of each local header
  std::vector<size_t> dataOffsets;    // offset of each entry's data
  std::vector<size_t> centralHeaders; // offset of each central header
  size_t centralDirectory = 0;
  size_t endRecord = 0;
};

class ZipBuilder {
public:
  ZipBuilder &add(ZipBuilderEntry entry);
  ZipBuilder &add(std::string name, std::string contents, uint16_t method = 0);
  // Archive comment after the end record.
  ZipBuilder &comment(std::string text);
  // Bytes placed in front of the first local header.
  ZipBuilder &prefix(std::string bytes);

  std::string build(ZipLayout *layout = nullptr) const;

private:
  std::vector<ZipBuilderEntry> entries_;
  std::string comment_;
  std::string prefix_;
};

// Raw deflate (no zlib header or trailer) at the default level.
std::string rawDeflate(std::string_view data);

// Little-endian field patching and reading.
void putLe16(std::string &bytes, size_t offset, uint16_t value);
void putLe32(std::string &bytes, size_t offset, uint32_t value);
uint32_t getLe32(std::string_view bytes, size_t offset);

// Offsets of the fields inside the records, from the record's start.
namespace zipfield {
inline constexpr size_t kCentralMadeBy = 4;
inline constexpr size_t kCentralMethod = 10;
inline constexpr size_t kCentralCrc = 16;
inline constexpr size_t kCentralCompressedSize = 20;
inline constexpr size_t kCentralUncompressedSize = 24;
inline constexpr size_t kCentralNameLength = 28;
inline constexpr size_t kCentralExtraLength = 30;
inline constexpr size_t kCentralCommentLength = 32;
inline constexpr size_t kCentralLocalOffset = 42;
inline constexpr size_t kCentralName = 46;
inline constexpr size_t kLocalNameLength = 26;
inline constexpr size_t kLocalExtraLength = 28;
inline constexpr size_t kEndEntryCount = 8;
inline constexpr size_t kEndTotalCount = 10;
inline constexpr size_t kEndCentralSize = 12;
inline constexpr size_t kEndCentralOffset = 16;
inline constexpr size_t kEndCommentLength = 20;
} // namespace zipfield

// A deterministic pseudo-random byte string (poorly compressible).
std::string pseudoRandomBytes(size_t length, uint32_t seed);
