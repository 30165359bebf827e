// Partition records and lists shared by the device table reader, the scatter
// reader, the tail recognizer and the comparison.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

// One partition: where it starts (in the unit of the sizes read) and its name,
// NUL-terminated, cut to 31 characters.
struct PartitionEntry {
  uint64_t start;
  char name[32];
};

struct PartitionEntryDeleter {
  void operator()(PartitionEntry *entry) const { std::free(entry); }
};
using PartitionEntryPtr =
    std::unique_ptr<PartitionEntry, PartitionEntryDeleter>;

inline constexpr int kPartitionSlots = 33;
// Slots 0 to count-1 hold the entries in line order; the count is kept beside
// the list by its owner. Records are freed when their slot is reset or the
// list goes away.
using PartitionList = std::array<PartitionEntryPtr, kPartitionSlots>;

// A zero-filled record, or null when memory runs out.
PartitionEntryPtr allocatePartitionEntry();

// Hexadecimal digits (either case) to a value, up to the first other
// character; no sign, prefix or white space. Only the last 16 digits of a
// longer run count. "" gives 0.
uint64_t parseHex64(const char *text);

// A size or start field as both readers take it: a two-character prefix
// ("0x" in practice, never examined), then parseHex64 of the rest. A text
// shorter than two characters has no digits and gives 0; nothing past its
// NUL is read.
uint64_t parseHex64AfterPrefix(const char *text);
