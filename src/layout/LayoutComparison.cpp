#include "layout/LayoutComparison.h"

#include "check/CheckDetail.h"
#include "check/CheckResult.h"
#include "layout/DevicePartitions.h"
#include "layout/LayoutTail.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The last (up to four) names of a list, in list order.
std::string tailNames(const PartitionList &list, int count) {
  std::string names;
  for (int slot = std::max(0, count - 4); slot < count; ++slot) {
    names += names.empty() ? "" : ", ";
    names += list[slot]->name;
  }
  return names.empty() ? "(empty)" : names;
}

} // namespace

int compareLayouts(const PartitionList &deviceList, int deviceCount,
                   const PartitionList &packageList, int packageCount,
                   bool strict, bool &tailDiffers, CheckDetail *detail) {
  if (packageCount != deviceCount) {
    explain(detail, "counts differ: package %d, device %d", packageCount,
            deviceCount);
    return kLayoutMismatch;
  }
  const int n = packageCount;
  // Every permitted tail is at least three entries long, so from here on
  // n >= 3 and every position named below is a slot of both lists.
  if (matchLayoutTail(packageList, n) == 0) {
    if (detail != nullptr) {
      explain(detail, "package tail %s is not an allowed layout",
              tailNames(packageList, n).c_str());
    }
    return kLayoutMismatch;
  }
  auto startsDiffer = [&](int position) {
    return deviceList[position]->start != packageList[position]->start;
  };

  // A device with a type-2 "fat" partition keeps it last, and it must stay
  // where it is; the cache and user data entries before it may move. On any
  // other device the last two entries may move.
  const bool fatLast = deviceType2Seen != 0 && deviceFatType2Seen != 0;
  const int firstTolerated = fatLast ? n - 3 : n - 2;
  auto mismatchAt = [&](int position) {
    explain(detail,
            "partition %d (%s) starts at 0x%llx in the package, 0x%llx on the "
            "device",
            position, packageList[position]->name,
            static_cast<unsigned long long>(packageList[position]->start),
            static_cast<unsigned long long>(deviceList[position]->start));
    return kLayoutMismatch;
  };
  for (int position = 0; position < firstTolerated; ++position) {
    if (startsDiffer(position)) {
      return mismatchAt(position);
    }
  }
  if (fatLast && startsDiffer(n - 1)) {
    return mismatchAt(n - 1);
  }
  tailDiffers =
      startsDiffer(firstTolerated) || startsDiffer(firstTolerated + 1);
  if (tailDiffers && detail != nullptr) {
    std::string moved;
    for (int position : {firstTolerated, firstTolerated + 1}) {
      if (startsDiffer(position)) {
        char move[192];
        std::snprintf(
            move, sizeof move,
            "%s%s (0x%llx on the device, 0x%llx "
            "in the package)",
            moved.empty() ? "" : ", ", packageList[position]->name,
            static_cast<unsigned long long>(deviceList[position]->start),
            static_cast<unsigned long long>(packageList[position]->start));
        moved += move;
      }
    }
    explain(detail, "tolerated partitions moved: %s", moved.c_str());
  }
  if (strict && tailDiffers) {
    return kTailMovedStrict;
  }
  return kAccepted;
}
