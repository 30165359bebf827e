/*
 * Drives compareLayouts through a table of device and package partition lists to see which start
 * moves each device-flag setting and strict switch tolerates. For each row the loop sets both
 * global device flags from its Flags value and builds a device list from starts alone. It builds a
 * package list from names and starts, then checks the returned code. Unless that code is 6, it
 * also checks the tail-differs output. The rows cover equal layouts, moves counted from the front
 * or back, moves in the upper 32 bits, unequal counts, an unpermitted tail and lists of three
 * entries or fewer.
 */
#include "layout/LayoutComparison.h"

#include "layout/DevicePartitions.h"

#include "PartitionListHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Package tails: the cache tail for devices without a type-2 "fat" partition,
// the fat tail for devices with one.
const std::vector<std::string> kCacheLayout = {"PRELOADER", "BOOT", "ANDROID",
                                               "CACHE", "USRDATA"};
const std::vector<std::string> kFatLayout = {"PRELOADER", "ANDROID", "CACHE",
                                             "USRDATA", "FAT"};
// Five starts 0x100 apart, one for each name of either tail; rows derive their shifted variants
// from these through moved().
const std::vector<uint64_t> kStarts = {0x0, 0x100, 0x200, 0x300, 0x400};

// Chooses which globals a row sets before comparing: Type2Only sets deviceType2Seen, FatOnly sets
// deviceFatType2Seen, and Both sets the two.
enum class Flags { None, Type2Only, FatOnly, Both };

// One case: the device side is given by starts only, the package side by names and starts of equal
// length, and result is the code compareLayouts must return.
struct ComparisonRow {
  const char *name;
  Flags flags;
  std::vector<uint64_t> deviceStarts;
  std::vector<std::string> packageNames;
  std::vector<uint64_t> packageStarts;
  // In the rows, a tolerated move gives 7 when strict and 0 when not, while equal layouts give 0
  // either way.
  bool strict;
  int result;
  bool tailDiffers; // checked only for results 0 and 7
};

// kStarts with the start at `position` (counted from the front, or from the
// back when negative) moved by `delta`.
std::vector<uint64_t> moved(std::initializer_list<int> positions,
                            uint64_t delta = 0x10) {
  std::vector<uint64_t> starts = kStarts;
  for (int position : positions) {
    // Negative positions count from the back: with five starts, -1 gives index 4 and -3 gives
    // index 2.
    const int index =
        position < 0 ? static_cast<int>(starts.size()) + position : position;
    // at() throws for a position outside the list instead of writing past it. Every listed
    // position gets the same delta, so moved({-3, -2}) turns 0x200 and 0x300 into 0x210 and 0x310.
    starts.at(static_cast<size_t>(index)) += delta;
  }
  return starts;
}

// Device entries carry names of their own: the comparison looks only at
// their starts.
std::vector<NamedStart> deviceEntries(const std::vector<uint64_t> &starts) {
  std::vector<NamedStart> entries;
  for (size_t i = 0; i < starts.size(); ++i) {
    // Names run dev0, dev1 and so on, none equal to a package name.
    entries.push_back({"dev" + std::to_string(i), starts[i]});
  }
  return entries;
}

// Pairs names with starts by position; starts.at() throws if a row gives fewer starts than names,
// and extra starts are ignored.
std::vector<NamedStart> packageEntries(const std::vector<std::string> &names,
                                       const std::vector<uint64_t> &starts) {
  std::vector<NamedStart> entries;
  for (size_t i = 0; i < names.size(); ++i) {
    entries.push_back({names[i], starts.at(i)});
  }
  return entries;
}

TEST(CompareLayouts, ToleratesMovesOnlyWhereTheDeviceFlagsAllow) {
  // Adding 1 << 32 leaves the lower 32 bits of a start unchanged. The two rows using it expect the
  // same codes as a 0x10 move at those positions: 6 at the first, 7 at the last when strict.
  const uint64_t upper = uint64_t{1} << 32;
  // Tolerated positions depend on the flags. With none set, the last and second from last may move
  // and the third from last gives 6. With both set, the third and second from last may move, while
  // the last or fourth from last gives 6.
  const std::vector<ComparisonRow> rows = {
      {"all equal, strict", Flags::None, kStarts, kCacheLayout, kStarts, true,
       0, false},
      {"all equal, not strict", Flags::None, kStarts, kCacheLayout, kStarts,
       false, 0, false},
      {"all equal with both flags, strict", Flags::Both, kStarts, kFatLayout,
       kStarts, true, 0, false},
      {"no fat: last moved, strict", Flags::None, kStarts, kCacheLayout,
       moved({-1}), true, 7, true},
      {"no fat: last moved, not strict", Flags::None, kStarts, kCacheLayout,
       moved({-1}), false, 0, true},
      {"no fat: second from last moved, not strict", Flags::None, kStarts,
       kCacheLayout, moved({-2}), false, 0, true},
      {"no fat: third from last moved", Flags::None, kStarts, kCacheLayout,
       moved({-3}), false, 6, false},
      {"no fat: first moved", Flags::None, kStarts, kCacheLayout, moved({0}),
       false, 6, false},
      {"no fat: a fixed and a tolerated position moved, strict", Flags::None,
       kStarts, kCacheLayout, moved({1, -1}), true, 6, false},
      {"no fat: the package may be on either side of the device", Flags::None,
       moved({-2, -1}), kCacheLayout, kStarts, true, 7, true},
      {"both flags: last moved, not strict", Flags::Both, kStarts, kFatLayout,
       moved({-1}), false, 6, false},
      {"both flags: third and second from last moved, strict", Flags::Both,
       kStarts, kFatLayout, moved({-3, -2}), true, 7, true},
      {"both flags: third and second from last moved, not strict", Flags::Both,
       kStarts, kFatLayout, moved({-3, -2}), false, 0, true},
      {"both flags: third from last moved, not strict", Flags::Both, kStarts,
       kFatLayout, moved({-3}), false, 0, true},
      {"both flags: fourth from last moved", Flags::Both, kStarts, kFatLayout,
       moved({-4}), false, 6, false},
      {"both flags with a cache tail", Flags::Both, kStarts, kCacheLayout,
       moved({-3, -2}), false, 0, true},
      {"type 2 flag alone: last moved, not strict", Flags::Type2Only, kStarts,
       kFatLayout, moved({-1}), false, 0, true},
      {"type 2 flag alone: third from last moved", Flags::Type2Only, kStarts,
       kFatLayout, moved({-3}), false, 6, false},
      {"fat flag alone: last moved, not strict", Flags::FatOnly, kStarts,
       kFatLayout, moved({-1}), false, 0, true},
      {"upper 32 bits differ at a fixed position", Flags::None, kStarts,
       kCacheLayout, moved({0}, upper), false, 6, false},
      {"upper 32 bits differ at a tolerated position", Flags::None, kStarts,
       kCacheLayout, moved({-1}, upper), true, 7, true},
      {"device has one entry more",
       Flags::None,
       {0x0, 0x100, 0x200, 0x300, 0x400, 0x500},
       kCacheLayout,
       kStarts,
       false,
       6,
       false},
      {"package has one entry more",
       Flags::None,
       kStarts,
       {"PRELOADER", "BOOT", "ANDROID", "CACHE", "USRDATA", "FAT"},
       {0x0, 0x100, 0x200, 0x300, 0x400, 0x500},
       false,
       6,
       false},
      {"tail not permitted although all starts are equal",
       Flags::None,
       kStarts,
       {"PRELOADER", "ANDROID", "CACHE", "USRDATA", "OTHER"},
       kStarts,
       false,
       6,
       false},
      {"three entries with both flags: first two moved",
       Flags::Both,
       {0x0, 0x100, 0x200},
       {"ANDROID", "CACHE", "USRDATA"},
       {0x8, 0x108, 0x200},
       false,
       0,
       true},
      {"three entries with both flags: last moved",
       Flags::Both,
       {0x0, 0x100, 0x200},
       {"ANDROID", "CACHE", "USRDATA"},
       {0x0, 0x100, 0x208},
       false,
       6,
       false},
      {"two entries",
       Flags::None,
       {0x0, 0x100},
       {"CACHE", "USRDATA"},
       {0x0, 0x100},
       false,
       6,
       false},
      {"one entry", Flags::Both, {0x0}, {"USRDATA"}, {0x0}, false, 6, false},
      {"no entries", Flags::None, {}, {}, {}, false, 6, false},
  };
  for (const ComparisonRow &row : rows) {
    SCOPED_TRACE(row.name);
    // Both globals are written on every row, so no row inherits the flags of the one before.
    deviceType2Seen = row.flags == Flags::Type2Only || row.flags == Flags::Both;
    deviceFatType2Seen =
        row.flags == Flags::FatOnly || row.flags == Flags::Both;
    // Lists on the heap, so a read before the first slot is caught.
    const auto deviceList = makeList(deviceEntries(row.deviceStarts));
    const auto packageList =
        makeList(packageEntries(row.packageNames, row.packageStarts));
    // Preset to the opposite, so a flag left unwritten shows.
    bool tailDiffers = !row.tailDiffers;
    // Counts come from the row vectors, not from the lists, whose slots past the given entries are
    // empty.
    EXPECT_EQ(
        compareLayouts(*deviceList, static_cast<int>(row.deviceStarts.size()),
                       *packageList, static_cast<int>(row.packageNames.size()),
                       row.strict, tailDiffers),
        row.result);
    // For the other codes the preset opposite value must have been overwritten with the row's
    // expected one.
    if (row.result != 6) {
      EXPECT_EQ(tailDiffers, row.tailDiffers);
    }
  }
}

} // namespace
