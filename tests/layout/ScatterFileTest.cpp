/*
 * Tests readScatterPartitions on scatter files written into a temporary directory. readScatter
 * writes the text and gives the reader a fresh heap list and a preset count. It then returns the
 * code, count and list together. Each row compares the stored records by name and start and checks
 * that no slot above the count holds a record. The tables show which lines become entries, how
 * names, addresses and over-long lines are cut, that 33 partition lines are all kept, that a 34th
 * gives 6 with the first 33 kept, and that a missing file gives 3 with count 0.
 */
#include "layout/ScatterFile.h"

#include "PartitionListHelpers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// `n` partition lines P0, P1, ... with starts 0x100 apart.
std::string numberedLines(int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) {
    char line[32];
    // For i = 2 this writes "P2 0x200", the same name and start as numberedEntries gives at index
    // 2.
    std::snprintf(line, sizeof line, "P%d 0x%x\n", i, 0x100 * i);
    lines += line;
  }
  return lines;
}

std::vector<NamedStart> numberedEntries(int n) {
  std::vector<NamedStart> entries;
  for (int i = 0; i < n; ++i) {
    // Starts 0x100 apart, in step with numberedLines, so the two helpers describe the same file.
    entries.push_back({"P" + std::to_string(i), 0x100u * i});
  }
  return entries;
}

// The list is held by pointer so the whole outcome can be returned from readScatter.
struct ReadOutcome {
  int result;
  int count;
  std::unique_ptr<PartitionList> list;
};

ReadOutcome readScatter(const std::string &contents) {
  TempDir dir;
  const std::string path = dir.write("scatter", contents);
  // Preset to a value the reader never produces, so a count it forgot to
  // reset shows.
  ReadOutcome outcome{0, -7, std::make_unique<PartitionList>()};
  outcome.result =
      readScatterPartitions(path.c_str(), *outcome.list, outcome.count);
  return outcome;
}

struct ScatterRow {
  const char *name;
  std::string contents;
  std::vector<NamedStart> entries;
};

TEST(ReadScatterPartitions, TakesOneEntryPerPartitionLine) {
  // Forty characters, more than the 31 kept for a name.
  const std::string longName(40, 'N');
  // Six characters; padding them with 505 spaces fills 511 before B begins, so "B 0x20" starts the
  // next piece.
  const std::string longLineStart = "A 0x10";
  // Rows with fewer entries than lines show what is skipped: lines whose first byte is a brace or
  // NUL, lines with fewer than two tokens, and continuation pieces that begin with a brace. A
  // brace after white space counts as a name, as in "{ 0x30".
  const std::vector<ScatterRow> rows = {
      {"empty file", "", {}},
      {"brace lines around each entry are skipped",
       "PRELOADER 0x0\n{\n}\nANDROID 0x100\n{\n}\n",
       {{"PRELOADER", 0}, {"ANDROID", 0x100}}},
      {"words after the address are ignored",
       "CACHE 0x1a000 more words\n",
       {{"CACHE", 0x1a000}}},
      {"the prefix is not examined",
       "A 0X1A000\nB 1A000\nC 0x12g4\nD 7\nE 0x\n",
       {{"A", 0x1a000}, {"B", 0}, {"C", 0x12}, {"D", 0}, {"E", 0}}},
      {"a long name is cut to 31 characters",
       longName + " 0x10\n",
       {{longName.substr(0, 31), 0x10}}},
      {"lines with fewer than two tokens are skipped",
       "ONE\n   \n\n\t\nTWO 0x10\n",
       {{"TWO", 0x10}}},
      {"a brace after white space is a token, not a block line",
       "  {\n{CACHE 0x10\n}USRDATA 0x20\n  { 0x30\n",
       {{"{", 0x30}}},
      {"a line whose first byte is NUL is skipped",
       std::string("\0X 0x10\n", 8) + "Y 0x20\n",
       {{"Y", 0x20}}},
      {"duplicates each get an entry",
       "CACHE 0x10\nCACHE 0x20\n",
       {{"CACHE", 0x10}, {"CACHE", 0x20}}},
      {"bmtpool is an ordinary partition",
       "bmtpool 0x10\nUSRDATA 0x20\n",
       {{"bmtpool", 0x10}, {"USRDATA", 0x20}}},
      {"tabs and carriage returns are white space",
       "\tCACHE\t0x10\r\nUSRDATA   0x20 \r\n",
       {{"CACHE", 0x10}, {"USRDATA", 0x20}}},
      {"upper 32 bits of the address",
       "FAT 0x1234567800000000\n",
       {{"FAT", 0x1234567800000000}}},
      {"a token longer than its 127-character buffer",
       std::string(200, 'L') + " 0x" + std::string(190, '0') +
           "123456789abcdef0\n",
       {{std::string(31, 'L'), 0x123456789abcdef0}}},
      {"a line longer than 511 characters continues as the next line",
       longLineStart + std::string(511 - longLineStart.size(), ' ') +
           "B 0x20\n",
       {{"A", 0x10}, {"B", 0x20}}},
      {"a continuation piece starting with a brace is skipped",
       longLineStart + std::string(511 - longLineStart.size(), ' ') +
           "{B 0x20\nC 0x30\n",
       {{"A", 0x10}, {"C", 0x30}}},
      {"a token that fills a whole piece is cut at the piece",
       std::string(600, 'x') + " 0x30\n",
       {{std::string(31, 'x'), 0x30}}},
      {"exactly 33 lines", numberedLines(33), numberedEntries(33)},
      {"33 lines between block lines", "{\n" + numberedLines(33) + "}\n\n",
       numberedEntries(33)},
  };
  for (const ScatterRow &row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome outcome = readScatter(row.contents);
    // ASSERT ends the whole test on a wrong code or count, before listContents could throw on an
    // empty slot or read the wrong range.
    ASSERT_EQ(outcome.result, 0);
    ASSERT_EQ(outcome.count, static_cast<int>(row.entries.size()));
    EXPECT_EQ(listContents(*outcome.list, outcome.count), row.entries);
    // listContents sees only slots below the count, so a record stored above it is caught here.
    EXPECT_EQ(filledSlotsFrom(*outcome.list, outcome.count), 0);
  }
}

TEST(ReadScatterPartitions, StopsAtTheLineThatWouldPassTheLastSlot) {
  // The third row places skipped lines before the 34th partition line, so only partition lines
  // count toward the limit.
  const std::vector<ScatterRow> rows = {
      {"34 lines", numberedLines(34), numberedEntries(33)},
      {"40 lines", numberedLines(40), numberedEntries(33)},
      {"34th line after skipped lines",
       numberedLines(33) + "{\nONE\n\n" + numberedLines(1),
       numberedEntries(33)},
  };
  for (const ScatterRow &row : rows) {
    SCOPED_TRACE(row.name);
    const ReadOutcome outcome = readScatter(row.contents);
    EXPECT_EQ(outcome.result, 6);
    // The records stored so far stay, counted, for the caller to free.
    ASSERT_EQ(outcome.count, 33);
    EXPECT_EQ(listContents(*outcome.list, outcome.count), row.entries);
  }
}

TEST(ReadScatterPartitions, AMissingFileGives3AndAnEmptyList) {
  TempDir dir;
  // A stack list this time, since nothing should be stored into it at all.
  PartitionList list;
  // -7 shows whether the reader sets the count even when it cannot open the file.
  int count = -7;
  EXPECT_EQ(readScatterPartitions(dir.file("absent").c_str(), list, count), 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(filledSlotsFrom(list, 0), 0);
}

} // namespace
