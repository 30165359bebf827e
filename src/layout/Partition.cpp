#include "layout/Partition.h"

PartitionEntryPtr allocatePartitionEntry() {
  // calloc, not new: the record is plain memory released with free, and a
  // failure must come back as null so the readers can report it.
  return PartitionEntryPtr(
      static_cast<PartitionEntry *>(std::calloc(1, sizeof(PartitionEntry))));
}

namespace {

// The value of one hexadecimal digit, or -1 for any other character.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

} // namespace

uint64_t parseHex64(const char *text) {
  uint64_t value = 0;
  for (int digit = hexDigitValue(*text); digit >= 0;
       digit = hexDigitValue(*++text)) {
    // Unsigned, so digits shifted out past bit 63 are simply lost.
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return value;
}

uint64_t parseHex64AfterPrefix(const char *text) {
  if (text[0] == '\0' || text[1] == '\0') {
    return 0;
  }
  return parseHex64(text + 2);
}
