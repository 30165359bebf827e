/*
 * Checks matchLayoutTail against lists that end in a permitted name sequence and lists that do
 * not, expecting 1 for an accepted tail and 0 for a refused one. Each row's names become records
 * with start 0. The count passed is the whole list unless the row gives a smaller one, which
 * leaves later records in their slots but past the count.
 */
#include "layout/LayoutTail.h"

#include "PartitionListHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Any other value in TailRow::count is passed to matchLayoutTail unchanged.
constexpr int kAllEntries = -1;

struct TailRow {
  const char *name;
  std::vector<std::string> names;
  // When smaller than names.size(), the rest lie past the count and must be
  // ignored.
  int count = kAllEntries;
};

int matchRow(const TailRow &row) {
  std::vector<NamedStart> entries;
  for (const std::string &name : row.names) {
    // Every start is 0, so rows differ in their names alone.
    entries.push_back({name, 0});
  }
  // With a count of 3 and four names, the fourth record still sits in slot 3 but lies past the
  // count.
  const int count =
      row.count == kAllEntries ? static_cast<int>(entries.size()) : row.count;
  // The list is a temporary that lives until the end of this full expression, so it is freed right
  // after the call.
  return matchLayoutTail(*makeList(entries), count);
}

TEST(MatchLayoutTail, RecognizesTheFourPermittedTails) {
  const std::vector<TailRow> rows = {
      {"cache tail", {"PRELOADER", "ANDROID", "CACHE", "USRDATA"}},
      {"nodl cache tail", {"PRELOADER", "ANDROID", "__NODL_CACHE", "USRDATA"}},
      {"fat tail", {"BOOT", "ANDROID", "CACHE", "USRDATA", "FAT"}},
      {"nodl fat tail", {"BOOT", "ANDROID", "CACHE", "USRDATA", "__NODL_FAT"}},
      {"a three-name tail that is the whole list",
       {"ANDROID", "CACHE", "USRDATA"}},
      {"a four-name tail that is the whole list",
       {"ANDROID", "CACHE", "USRDATA", "FAT"}},
      {"names need only begin with the table name",
       {"ANDROID2", "CACHE_EXT", "USRDATA2"}},
      {"FAT_1 begins with FAT", {"ANDROID", "CACHE", "USRDATA", "FAT_1"}},
      {"entries past the count are ignored",
       {"ANDROID", "CACHE", "USRDATA", "OTHER"},
       3},
  };
  for (const TailRow &row : rows) {
    SCOPED_TRACE(row.name);
    // Together with the refused rows, these show that names match by prefix and case: ANDROID2 and
    // CACHE_EXT pass, while android and USRDAT do not.
    EXPECT_EQ(matchRow(row), 1);
  }
}

TEST(MatchLayoutTail, RefusesEveryOtherTail) {
  // Short lists sit on the heap (makeList), so a read before slot 0 is caught
  // by the address sanitizer.
  const std::vector<TailRow> rows = {
      {"lower case fat", {"ANDROID", "CACHE", "USRDATA", "fat"}},
      {"lower case names", {"android", "cache", "usrdata"}},
      {"wrong order", {"CACHE", "ANDROID", "USRDATA"}},
      {"another partition after USRDATA",
       {"ANDROID", "CACHE", "USRDATA", "OTHER"}},
      {"a name shorter than the table name", {"ANDROID", "CACHE", "USRDAT"}},
      {"nodl cache does not combine with fat",
       {"ANDROID", "__NODL_CACHE", "USRDATA", "FAT"}},
      {"fat without USRDATA before it", {"ANDROID", "CACHE", "FAT"}},
      {"ANDROID missing", {"BOOT", "CACHE", "USRDATA"}},
      {"a four-name tail one entry short", {"CACHE", "USRDATA", "FAT"}},
      {"two entries", {"CACHE", "USRDATA"}},
      {"one entry", {"USRDATA"}},
      {"empty list", {}},
      {"count below the last names", {"ANDROID", "CACHE", "USRDATA"}, 2},
      {"count of zero before a good tail", {"ANDROID", "CACHE", "USRDATA"}, 0},
  };
  for (const TailRow &row : rows) {
    SCOPED_TRACE(row.name);
    // The short rows and counts of 2 and 0 give lists where only a few slots, or none, lie below
    // the count.
    EXPECT_EQ(matchRow(row), 0);
  }
}

} // namespace
