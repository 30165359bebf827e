/*
 * Pins down the two hex parsers and allocatePartitionEntry. parseHex64 reads hex digits of either
 * case from the first character and stops at any other character. It accepts no prefix, sign or
 * leading white space, and overflow drops the high bits. parseHex64AfterPrefix skips two
 * characters of any kind before parsing, and a sanitizer case checks that the skip goes no further
 * than a short text's terminator.
 */
#include "layout/Partition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct HexRow {
  const char *name;
  std::string text;
  uint64_t expected;
};

TEST(ParseHex64, TakesHexDigitsUpToTheFirstOtherCharacter) {
  const std::vector<HexRow> rows = {
      {"empty text", "", 0},
      {"digits of either case", "aB", 0xab},
      {"every digit", "0123456789abcdef", 0x0123456789abcdef},
      {"upper case letters", "ABCDEF", 0xabcdef},
      {"stops at the first non-digit", "12g4", 0x12},
      {"stops at a line end", "1f\n", 0x1f},
      {"starts with a non-digit", "g1", 0},
      {"no prefix is skipped", "0x10", 0},
      {"no sign is accepted", "-1", 0},
      {"no leading white space is skipped", " 1", 0},
      {"largest value", "ffffffffffffffff", UINT64_MAX},
      {"upper 32 bits", "100000000", 0x100000000},
  };
  for (const HexRow &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parseHex64(row.text.c_str()), row.expected);
  }
}

// Each digit shifts the value left by four bits, so digits before the last sixteen are pushed out
// of the 64-bit result.
TEST(ParseHex64, BitsShiftedPastTheTopAreLost) {
  // Seventeen digits: a 1, fifteen 0s and a 1; the leading 1 falls off.
  EXPECT_EQ(parseHex64("10000000000000001"), 1u);
  // Nineteen digits: only the last sixteen remain.
  EXPECT_EQ(parseHex64("123456789abcdef0123"), 0x456789abcdef0123ull);
}

TEST(ParseHex64AfterPrefix, SkipsTwoCharactersWithoutExaminingThem) {
  const std::vector<HexRow> rows = {
      {"usual prefix", "0x1a000", 0x1a000},
      {"upper case prefix", "0X10", 0x10},
      {"any two characters", "zz10", 0x10},
      {"bare prefix", "0x", 0},
      {"digits only lose the first two", "1A000", 0},
      {"parse stops at a non-digit", "0x12g4", 0x12},
      {"empty text", "", 0},
      {"one character", "7", 0},
  };
  for (const HexRow &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parseHex64AfterPrefix(row.text.c_str()), row.expected);
  }
}

TEST(ParseHex64AfterPrefix, ReadsNothingPastAShortText) {
  // Exactly sized heap copies, so the sanitizer sees any read past the NUL.
  for (const char *text : {"", "7"}) {
    SCOPED_TRACE(text);
    const size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    // For "" and "7" the terminator sits at index 0 or 1, inside the two skipped characters, so
    // the result must be 0 with nothing past the block read.
    EXPECT_EQ(parseHex64AfterPrefix(copy.get()), 0u);
  }
}

TEST(AllocatePartitionEntry, GivesAZeroFilledRecord) {
  PartitionEntryPtr entry = allocatePartitionEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->start, 0u);
  // A zero array of the same size compares the whole name buffer byte by byte, not just up to its
  // first NUL.
  const char zeros[sizeof entry->name] = {};
  EXPECT_EQ(std::memcmp(entry->name, zeros, sizeof zeros), 0);
}

} // namespace
