/*
 * Checks the entry-name hash and the open-addressed table that looks zip entries up by name. Keys
 * are C strings whose pointers the table keeps. lookupOrAdd returns the stored item with an equal
 * key, or stores the new one when its last argument is true, growing the slot array as it fills.
 * The tests read slotCount, itemCount and slots directly to see the layout after probing, growth
 * and clearing.
 */
#include "zipreader/EntryHashTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keys in these tests are C strings; the table stores the pointers.
int compareStrings(const void *stored, const void *key) {
  return std::strcmp(static_cast<const char *>(stored),
                     static_cast<const char *>(key));
}

uint32_t hashOf(const char *text) {
  return entryNameHash(text, std::strlen(text));
}

// Frees the table when the test scope ends, also when an ASSERT returns early.
struct TableOwner {
  explicit TableOwner(uint32_t size, ReleaseItemFunction release = nullptr)
      : table(createEntryHashTable(size, release)) {}
  ~TableOwner() { freeEntryHashTable(table); }
  EntryHashTable *table;
};

TEST(EntryNameHash, FollowsTimes31FromTwo) {
  EXPECT_EQ(entryNameHash("", 0), 2u);
  // The hash starts at 2, then multiplies by 31 and adds each byte: 2 × 31 + 97 = 159 for "a", and
  // 159 × 31 + 98 = 5027 for "ab".
  EXPECT_EQ(entryNameHash("a", 1), 159u);
  EXPECT_EQ(entryNameHash("ab", 2), 5027u);
  // Bytes count as unsigned and the sum wraps modulo 2^32.
  const std::string high = "\xff\xff";
  EXPECT_EQ(entryNameHash(high.data(), 2), (2u * 31 + 255) * 31 + 255);
  // Recomputes the rule over 40 bytes, far enough for the product to wrap modulo 2^32 along the
  // way.
  uint32_t expected = 2;
  const std::string longName(40, 'z');
  for (char c : longName) {
    expected = expected * 31 + static_cast<unsigned char>(c);
  }
  EXPECT_EQ(entryNameHash(longName.data(), longName.size()), expected);
}

TEST(EntryHashTableSizes, RoundingAndInitialSizes) {
  struct Row {
    uint32_t value, rounded;
  };
  for (const Row &row : std::vector<Row>{{1, 1},
                                         {2, 2},
                                         {5, 8},
                                         {8, 8},
                                         {9, 16},
                                         {104857, 131072},
                                         {1u << 31, 1u << 31}}) {
    EXPECT_EQ(roundUpToPowerOfTwo(row.value), row.rounded) << row.value;
  }
  struct SizeRow {
    uint32_t entries, initialSize, slots;
  };
  // The initial sizes fit entries × 8 / 5, rounded down, plus one. For example, 65535 × 8 / 5 =
  // 104856, plus 1 is 104857, which the table rounds up to 131072 slots.
  for (const SizeRow &row : std::vector<SizeRow>{{1, 2, 2},
                                                 {2, 4, 4},
                                                 {3, 5, 8},
                                                 {4, 7, 8},
                                                 {5, 9, 16},
                                                 {9, 15, 16},
                                                 {10, 17, 32},
                                                 {100, 161, 256},
                                                 {65535, 104857, 131072}}) {
    EXPECT_EQ(hashTableSizeForEntries(row.entries), row.initialSize)
        << row.entries;
    TableOwner owner(hashTableSizeForEntries(row.entries));
    ASSERT_NE(owner.table, nullptr);
    EXPECT_EQ(owner.table->slotCount, static_cast<int>(row.slots))
        << row.entries;
    EXPECT_EQ(owner.table->itemCount, 0);
  }
}

TEST(EntryHashTable, RefusesSizesItCannotIndex) {
  EXPECT_EQ(createEntryHashTable(0, nullptr), nullptr);
  // 2^30 + 1 would round up to 2^31 slots, which the int slotCount cannot hold.
  EXPECT_EQ(createEntryHashTable((1u << 30) + 1, nullptr), nullptr);
}

TEST(EntryHashTable, GrowsPastFiveEighthsFull) {
  TableOwner single(1);
  ASSERT_EQ(single.table->slotCount, 1);
  const char *first = "first";
  // One item in one slot is more than five eighths full, so this add itself grows the table.
  EXPECT_EQ(
      lookupOrAdd(single.table, hashOf(first), first, compareStrings, true),
      first);
  EXPECT_EQ(single.table->slotCount, 2); // 5 x 1 < 8 x 1

  TableOwner eight(8);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("name" + std::to_string(i));
  }
  for (int i = 0; i < 5; ++i) {
    lookupOrAdd(eight.table, hashOf(names[i].c_str()), names[i].c_str(),
                compareStrings, true);
  }
  // Five items in eight slots is exactly five eighths, which does not yet grow the table; the
  // sixth add goes past that and doubles the slots to 16.
  EXPECT_EQ(eight.table->slotCount, 8);
  EXPECT_EQ(eight.table->itemCount, 5);
  lookupOrAdd(eight.table, hashOf(names[5].c_str()), names[5].c_str(),
              compareStrings, true);
  EXPECT_EQ(eight.table->slotCount, 16);
  EXPECT_EQ(eight.table->itemCount, 6);
  // Growth keeps every item findable.
  for (const std::string &name : names) {
    // A separate copy has a different pointer, so a hit shows that lookup compares contents and
    // returns the pointer that was stored first.
    const std::string copy = name;
    EXPECT_EQ(lookupOrAdd(eight.table, hashOf(copy.c_str()), copy.c_str(),
                          compareStrings, false),
              name.c_str());
  }
}

TEST(EntryHashTable, DuplicateReturnsTheStoredItem) {
  TableOwner owner(4);
  const std::string first = "same";
  const std::string second = "same";
  EXPECT_EQ(lookupOrAdd(owner.table, hashOf("same"), first.c_str(),
                        compareStrings, true),
            first.c_str());
  // An equal key already present is returned instead of being added, so the item count stays at
  // one.
  EXPECT_EQ(lookupOrAdd(owner.table, hashOf("same"), second.c_str(),
                        compareStrings, true),
            first.c_str());
  EXPECT_EQ(owner.table->itemCount, 1);
}

TEST(EntryHashTable, CollisionsProbeOnAndWrapAround) {
  TableOwner owner(8);
  const uint32_t lastSlot = 7; // masked start slot of both items
  const char *first = "one";
  const char *second = "two";
  lookupOrAdd(owner.table, lastSlot, first, compareStrings, true);
  lookupOrAdd(owner.table, lastSlot, second, compareStrings, true);
  EXPECT_EQ(owner.table->slots[7].item, first);
  EXPECT_EQ(owner.table->slots[0].item, second); // after the last slot: 0
  EXPECT_EQ(lookupOrAdd(owner.table, lastSlot, "two", compareStrings, false),
            second);
  EXPECT_EQ(lookupOrAdd(owner.table, lastSlot, "one", compareStrings, false),
            first);
  // Same start slot, different hash: a miss without a comparison.
  int comparisons = 0;
  // Static, so the lambda below can reach the counter without capturing anything.
  static int *counter = nullptr;
  counter = &comparisons;
  auto counting = [](const void *stored, const void *key) {
    ++*counter;
    return compareStrings(stored, key);
  };
  // 15 & 7 = 7 is the same start slot as the stored items, but their stored hash 7 differs. Both
  // slots are passed over on the hash alone, and the probe stops at the empty slot 1.
  EXPECT_EQ(lookupOrAdd(owner.table, lastSlot + 8, "one", counting, false),
            nullptr);
  EXPECT_EQ(comparisons, 0);
  // A start slot that is empty ends the probe at once.
  EXPECT_EQ(lookupOrAdd(owner.table, 3, "one", counting, false), nullptr);
}

TEST(EntryHashTable, ClearReleasesEveryItemAndFreeAcceptsNull) {
  // Static for the same reason as the counter above: the release lambda captures nothing.
  static std::vector<std::string> released;
  released.clear();
  auto release = [](const void *item) {
    released.emplace_back(static_cast<const char *>(item));
  };
  EntryHashTable *table = createEntryHashTable(2, release);
  ASSERT_NE(table, nullptr);
  for (const char *name : {"a", "b", "c"}) {
    lookupOrAdd(table, hashOf(name), name, compareStrings, true);
  }
  const int slotsBefore = table->slotCount;
  // Clearing hands each stored item to the release function once and empties the slots, but keeps
  // the grown slot array.
  clearEntryHashTable(table);
  EXPECT_EQ(table->itemCount, 0);
  EXPECT_EQ(table->slotCount, slotsBefore);
  EXPECT_EQ(released.size(), 3u);
  EXPECT_EQ(lookupOrAdd(table, hashOf("a"), "a", compareStrings, false),
            nullptr);
  freeEntryHashTable(table);
  EXPECT_EQ(released.size(), 3u); // nothing left to release
  freeEntryHashTable(nullptr);
}

} // namespace
