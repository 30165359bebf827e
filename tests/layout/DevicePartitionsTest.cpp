/*
 * Tests readDevicePartitions, which reads a whitespace-separated partition table into a
 * PartitionList. It gives each entry a start equal to the sum of the earlier sizes, writes the
 * entry count and the running total, and sets the global flags deviceType2Seen and
 * deviceFatType2Seen. Each test writes a table into a temporary file and presets the outputs and
 * flags. It then compares what the reader left, through listContents and filledSlotsFrom. The rows
 * fix which lines are skipped, where the table ends, how sizes are parsed, the limit of 32
 * entries, and what stays untouched when nothing can be read.
 */
#include "layout/DevicePartitions.h"

#include "PartitionListHelpers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The first line is skipped unread, as the row "header is never parsed" shows, so every table text
// begins with this header.
const std::string kHeader = "Part_Name\tSize\tStartAddr\tType\tMapTo\n";

// One table line in the kernel's column order; the third and fifth fields are
// never used.
std::string tableLine(const std::string &name, const std::string &size,
                      int type = 1) {
  return name + "\t" + size + "\t0x0000000000000000\t" + std::to_string(type) +
         "\t/dev/block/mmcblk0\n";
}

// `n` lines p0, p1, ... of size 0x10 and type 1.
std::string numberedLines(int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) {
    lines += tableLine("p" + std::to_string(i), "0x10");
  }
  return lines;
}

std::vector<NamedStart> numberedEntries(int n) {
  std::vector<NamedStart> entries;
  for (int i = 0; i < n; ++i) {
    // Start of entry i is i times 0x10, the sum of the i sizes before it in numberedLines.
    entries.push_back({"p" + std::to_string(i), 0x10u * i});
  }
  return entries;
}

// What a single read leaves behind: the returned result, the count and total outputs, and the list
// the reader fills.
struct ReadOutcome {
  int result;
  int count;
  uint64_t total;
  std::unique_ptr<PartitionList> list;
};

// Sentinels for the outputs, used to show that a failed or refused read wrote neither count nor
// total.
constexpr int kUnwrittenCount = -7;
constexpr uint64_t kUnwrittenTotal = 0xdeadbeef;

// Reads `contents` as the device table, with outputs preset to values the
// reader never produces so that an unwritten output shows.
ReadOutcome readTable(const std::string &contents) {
  // The folder and file live only for this call; the list belongs to the outcome and outlives
  // them.
  TempDir dir;
  const std::string path = dir.write("dumchar_info", contents);
  ReadOutcome outcome{0, kUnwrittenCount, kUnwrittenTotal,
                      std::make_unique<PartitionList>()};
  outcome.result = readDevicePartitions(path.c_str(), *outcome.list,
                                        outcome.count, outcome.total);
  return outcome;
}

// The expected entries as name and start pairs, plus the total and the two flag values the reader
// must leave.
struct TableRow {
  const char *name;
  std::string contents;
  std::vector<NamedStart> entries;
  uint64_t total;
  int type2Seen;
  int fatType2Seen;
};

// Lines with fewer than five fields are skipped and do not move the next start. A five-field line
// named exactly bmtpool ends the table. The total is the sum of every size read and wraps modulo 2
// to the 64th. Type 2 sets deviceType2Seen, and only the exact lowercase name fat with type 2 also
// sets deviceFatType2Seen.
TEST(ReadDevicePartitions, ReadsTablesUpToBmtpoolOrTheEnd) {
  const std::string longName(40, 'n');
  const std::string longLineStart = "a 0x10 x 1 y";
  // Fields are split on runs of spaces and tabs. Lines are read in pieces of at most 255
  // characters, so the rest of a longer line is parsed as a line of its own. Names are cut to 31
  // characters.
  const std::vector<TableRow> rows = {
      {"header only", kHeader, {}, 0, 0, 0},
      {"header is never parsed",
       tableLine("fat", "0x100", 2) + tableLine("a", "0x10"),
       {{"a", 0}},
       0x10,
       0,
       0},
      {"bmtpool as the first data line",
       kHeader + tableLine("bmtpool", "0x100") + tableLine("a", "0x10"),
       {},
       0,
       0,
       0},
      {"starts follow the sizes and bmtpool ends the table",
       kHeader + tableLine("a", "0x100") + tableLine("b", "0x200") +
           tableLine("c", "0x300") + tableLine("bmtpool", "0x80") +
           tableLine("d", "0x400", 2),
       {{"a", 0}, {"b", 0x100}, {"c", 0x300}},
       0x600,
       0,
       0},
      {"without bmtpool the last size still counts in the total",
       kHeader + tableLine("a", "0x100") + tableLine("b", "0x200"),
       {{"a", 0}, {"b", 0x100}},
       0x300,
       0,
       0},
      {"an incomplete bmtpool line does not end the table",
       kHeader + "bmtpool 0x80 x\n" + tableLine("a", "0x10"),
       {{"a", 0}},
       0x10,
       0,
       0},
      {"only the exact name bmtpool ends the table",
       kHeader + tableLine("bmtpool2", "0x80") + tableLine("BMTPOOL", "0x8") +
           tableLine("a", "0x10"),
       {{"bmtpool2", 0}, {"BMTPOOL", 0x80}, {"a", 0x88}},
       0x98,
       0,
       0},
      {"fat of type 2 sets both flags",
       kHeader + tableLine("a", "0x10") + tableLine("fat", "0x20", 2),
       {{"a", 0}, {"fat", 0x10}},
       0x30,
       1,
       1},
      {"fat of type 1 sets neither flag",
       kHeader + tableLine("fat", "0x20", 1),
       {{"fat", 0}},
       0x20,
       0,
       0},
      {"FAT of type 2 sets only the type 2 flag",
       kHeader + tableLine("FAT", "0x20", 2),
       {{"FAT", 0}},
       0x20,
       1,
       0},
      {"a name that merely begins with fat sets only the type 2 flag",
       kHeader + tableLine("fat2", "0x20", 2),
       {{"fat2", 0}},
       0x20,
       1,
       0},
      {"lines without five fields are skipped and move no start",
       kHeader + tableLine("a", "0x100") + "b 0x200 x 1\n" +
           "c 0x300 x two y\n" + "\n" + " \t \n" + "d\n" +
           tableLine("e", "0x10"),
       {{"a", 0}, {"e", 0x100}},
       0x110,
       0,
       0},
      {"the third field has no influence",
       kHeader + "a 0x100 0x999999 1 y\n" + "b 0x10 garbage 1 y\n" +
           "c 0x1 0x0 1 y\n",
       {{"a", 0}, {"b", 0x100}, {"c", 0x110}},
       0x111,
       0,
       0},
      {"runs of spaces and tabs separate fields, further fields are ignored",
       kHeader + " \t a  \t0x10   x\t\t1  y extra 2 words\n" +
           tableLine("b", "0x20"),
       {{"a", 0}, {"b", 0x10}},
       0x30,
       0,
       0},
      {"a type written straight before the fifth field still counts",
       kHeader + "fat 0x10 x 2/dev/block\n",
       {{"fat", 0}},
       0x10,
       1,
       1},
      {"a type beyond the range of int is not type 2",
       kHeader + "fat 0x10 x 4294967298 y\n",
       {{"fat", 0}},
       0x10,
       0,
       0},
      {"a line longer than 255 characters continues as the next line",
       kHeader + longLineStart + std::string(255 - longLineStart.size(), ' ') +
           "b 0x20 x 1 y\n" + tableLine("c", "0x1"),
       {{"a", 0}, {"b", 0x10}, {"c", 0x30}},
       0x31,
       0,
       0},
      {"a long name is cut to 31 characters and the fields stay in place",
       kHeader + tableLine(longName, "0x100", 2) + tableLine("b", "0x10"),
       {{longName.substr(0, 31), 0}, {"b", 0x100}},
       0x110,
       1,
       0},
      {"a long unused field does not drop its line",
       kHeader + "a 0x10 " + std::string(100, 't') + " 1 " +
           std::string(100, 'f') + "\n" + tableLine("b", "0x20"),
       {{"a", 0}, {"b", 0x10}},
       0x30,
       0,
       0},
      {"the running total wraps at 2 to the 64th",
       kHeader + tableLine("a", "0xffffffffffffffff") + tableLine("b", "0x2") +
           tableLine("c", "0x1"),
       {{"a", 0}, {"b", UINT64_MAX}, {"c", 1}},
       2,
       0,
       0},
      {"exactly 32 entries", kHeader + numberedLines(32), numberedEntries(32),
       0x200, 0, 0},
      {"32 entries before bmtpool and more after it",
       kHeader + numberedLines(32) + tableLine("bmtpool", "0x1") +
           numberedLines(5),
       numberedEntries(32), 0x200, 0, 0},
  };
  for (const TableRow &row : rows) {
    SCOPED_TRACE(row.name);
    // Set before the call: the reader must clear them after the header.
    deviceType2Seen = 1;
    deviceFatType2Seen = 1;
    const ReadOutcome outcome = readTable(row.contents);
    ASSERT_EQ(outcome.result, 0);
    // ASSERT stops the row here, so the list is never read with a wrong count.
    ASSERT_EQ(outcome.count, static_cast<int>(row.entries.size()));
    EXPECT_EQ(listContents(*outcome.list, outcome.count), row.entries);
    EXPECT_EQ(filledSlotsFrom(*outcome.list, outcome.count), 0);
    EXPECT_EQ(outcome.total, row.total);
    EXPECT_EQ(deviceType2Seen, row.type2Seen);
    EXPECT_EQ(deviceFatType2Seen, row.fatType2Seen);
  }
}

// The size is parsed as hexadecimal from the third character of its field, whatever the first two
// characters are, and parsing stops at the first non-hex character. Each further digit shifts the
// earlier ones out, so only the last sixteen digits stay; a field shorter than three characters
// gives 0. Example: "0xaB" gives 0xab, which is 171.
TEST(ReadDevicePartitions, TakesTheSizeFromTheThirdCharacterOfItsField) {
  struct SizeRow {
    const char *name;
    std::string sizeText;
    uint64_t size;
  };
  const std::vector<SizeRow> rows = {
      {"digits of either case", "0xaB", 171},
      {"prefix not examined", "0X10", 16},
      {"any two characters as prefix", "ab10", 16},
      {"bare prefix", "0x", 0},
      {"parse stops at a non-digit", "0x12g4", 0x12},
      {"seventeen digits keep the last sixteen",
       "0x1" + std::string(15, '0') + "1", 1},
      {"a long field keeps its last sixteen digits",
       "0x" + std::string(40, 'f') + "0000000000000010", 0x10},
      {"a field of one character", "7", 0},
  };
  for (const SizeRow &row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome outcome = readTable(
        kHeader + tableLine("a", row.sizeText) + tableLine("b", "0x1"));
    ASSERT_EQ(outcome.result, 0);
    ASSERT_EQ(outcome.count, 2);
    // The size of a shows up as the start of b, and the total adds the size of b, which is 1.
    EXPECT_EQ((*outcome.list)[1]->start, row.size);
    EXPECT_EQ(outcome.total, row.size + 1);
  }
}

// A 33rd entry makes the read return 6 and leaves count and total unwritten, with no record left
// in the list. The flags keep whatever the lines up to and including the 33rd set. Lines after the
// 33rd are not read, so a later fat line or bmtpool line changes nothing.
TEST(ReadDevicePartitions, RefusesA33rdEntryAndFreesEveryRecord) {
  struct OverflowRow {
    const char *name;
    std::string contents;
    int type2Seen;
    int fatType2Seen;
  };
  const std::vector<OverflowRow> rows = {
      {"33 entries", kHeader + numberedLines(33), 0, 0},
      {"flags include what the 33rd line set",
       kHeader + numberedLines(32) + tableLine("fat", "0x10", 2), 1, 1},
      {"bmtpool after the 33rd entry is too late",
       kHeader + numberedLines(33) + tableLine("bmtpool", "0x1"), 0, 0},
      {"40 entries stop at the 33rd",
       kHeader + numberedLines(33) + tableLine("fat", "0x10", 2) +
           numberedLines(6),
       0, 0},
  };
  for (const OverflowRow &row : rows) {
    SCOPED_TRACE(row.name);
    deviceType2Seen = 1;
    deviceFatType2Seen = 1;
    const ReadOutcome outcome = readTable(row.contents);
    EXPECT_EQ(outcome.result, 6);
    EXPECT_EQ(outcome.count, kUnwrittenCount);
    EXPECT_EQ(outcome.total, kUnwrittenTotal);
    // Checked from slot 0, so none of the records read before the refusal may remain in the list.
    EXPECT_EQ(filledSlotsFrom(*outcome.list, 0), 0);
    EXPECT_EQ(deviceType2Seen, row.type2Seen);
    EXPECT_EQ(deviceFatType2Seen, row.fatType2Seen);
  }
}

// A missing file gives 3 and an empty file gives 1. In both cases count, total, list and both
// flags keep the values they had before the call.
TEST(ReadDevicePartitions, LeavesFlagsAndOutputsAloneWhenNothingIsRead) {
  struct FailureRow {
    const char *name;
    bool createFile;
    std::string contents;
    int result;
  };
  const std::vector<FailureRow> rows = {
      {"missing file", false, "", 3},
      {"empty file", true, "", 1},
  };
  for (const FailureRow &row : rows) {
    SCOPED_TRACE(row.name);
    // Each case runs with the flags preset to 0 and then to 1, so leaving the flags alone cannot
    // be mistaken for clearing or setting them.
    for (int type2Seen : {0, 1}) {
      TempDir dir;
      const std::string path = row.createFile
                                   ? dir.write("dumchar_info", row.contents)
                                   : dir.file("dumchar_info");
      deviceType2Seen = type2Seen;
      deviceFatType2Seen = type2Seen;
      // A fresh list for each run, so slots filled in an earlier run cannot hide a slot filled by
      // this one.
      PartitionList list;
      int count = kUnwrittenCount;
      uint64_t total = kUnwrittenTotal;
      EXPECT_EQ(readDevicePartitions(path.c_str(), list, count, total),
                row.result);
      EXPECT_EQ(count, kUnwrittenCount);
      EXPECT_EQ(total, kUnwrittenTotal);
      EXPECT_EQ(filledSlotsFrom(list, 0), 0);
      EXPECT_EQ(deviceType2Seen, type2Seen);
      EXPECT_EQ(deviceFatType2Seen, type2Seen);
    }
  }
}

} // namespace
