#include "layout/LayoutTail.h"

#include <iterator>
#include <span>
#include <string_view>

namespace {

// Each permitted tail, its names listed from the last entry backwards.
constexpr std::string_view kNodlCacheTail[] = {"USRDATA", "__NODL_CACHE",
                                               "ANDROID"};
constexpr std::string_view kCacheTail[] = {"USRDATA", "CACHE", "ANDROID"};
constexpr std::string_view kNodlFatTail[] = {"__NODL_FAT", "USRDATA", "CACHE",
                                             "ANDROID"};
constexpr std::string_view kFatTail[] = {"FAT", "USRDATA", "CACHE", "ANDROID"};

constexpr std::span<const std::string_view> kPermittedTails[] = {
    kNodlCacheTail, kCacheTail, kNodlFatTail, kFatTail};

bool tailMatches(const PartitionList &list, int count,
                 std::span<const std::string_view> tail) {
  // A tail longer than the list cannot be there; checking this first keeps
  // every read below inside slots 0 to count-1.
  if (count < std::ssize(tail)) {
    return false;
  }
  int slot = count;
  for (std::string_view name : tail) {
    --slot;
    // A prefix is enough: USRDATA2 still counts as USRDATA.
    if (!std::string_view(list[slot]->name).starts_with(name)) {
      return false;
    }
  }
  return true;
}

} // namespace

int matchLayoutTail(const PartitionList &list, int count) {
  for (std::span<const std::string_view> tail : kPermittedTails) {
    if (tailMatches(list, count, tail)) {
      return 1;
    }
  }
  return 0;
}
