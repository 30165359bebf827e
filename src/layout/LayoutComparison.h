// Comparison of the package's partition layout with the device's.
#pragma once

struct CheckDetail;

#include "layout/Partition.h"

// When `detail` is given, a mismatch names what differs, and a tolerated
// move (7, or 0 with `tailDiffers`) names the partitions that moved.
// Returns 6 when the counts differ, the package tail is not permitted or a
// start that must be equal differs; 7 when a tolerated position moved while
// `strict`; otherwise 0, with `tailDiffers` telling whether a tolerated
// position moved. Which positions are tolerated depends on the device flags.
// Lists of fewer than three entries never pass the tail check, so they give 6
// and no slot outside 0 to count-1 is read. `tailDiffers` is written only when
// the result is 0 or 7.
int compareLayouts(const PartitionList &deviceList, int deviceCount,
                   const PartitionList &packageList, int packageCount,
                   bool strict, bool &tailDiffers,
                   CheckDetail *detail = nullptr);
