#include "layout/LayoutComparison.h"

#include "check/CheckResult.h"
#include "layout/DevicePartitions.h"
#include "layout/LayoutTail.h"

int compareLayouts(const PartitionList &deviceList, int deviceCount,
                   const PartitionList &packageList, int packageCount,
                   bool strict, bool &tailDiffers) {
  if (packageCount != deviceCount) {
    return kLayoutMismatch;
  }
  const int n = packageCount;
  // Every permitted tail is at least three entries long, so from here on
  // n >= 3 and every position named below is a slot of both lists.
  if (matchLayoutTail(packageList, n) == 0) {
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
  for (int position = 0; position < firstTolerated; ++position) {
    if (startsDiffer(position)) {
      return kLayoutMismatch;
    }
  }
  if (fatLast && startsDiffer(n - 1)) {
    return kLayoutMismatch;
  }
  tailDiffers =
      startsDiffer(firstTolerated) || startsDiffer(firstTolerated + 1);
  if (strict && tailDiffers) {
    return kTailMovedStrict;
  }
  return kAccepted;
}
