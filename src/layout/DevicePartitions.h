// Reader of the device's partition table as the kernel publishes it.
#pragma once

struct CheckDetail;

#include "layout/Partition.h"

#include <cstdint>

// Process-wide facts about the last device table read; 0 at start. Written
// only by readDevicePartitions, read by compareLayouts.
extern int deviceType2Seen;    // an accepted entry has type 2
extern int deviceFatType2Seen; // ... and is named exactly "fat"

// Reads the table at `path`: a header line, then "name 0xSIZE x type x" lines
// up to "bmtpool" or the end. Starts follow from the sizes. Returns 0 with
// `count` and `totalSize` written; 1 for a file without a first line, 3 when
// it cannot be opened, 5 when a record cannot be allocated, 6 for a 33rd
// entry. On a failure the records this call made are freed again and the
// outputs are not written. The flags are cleared once the header line has been
// read (so results 1 and 3 leave them as they were) and then hold what the
// lines read so far set, also on a failure. Lines are read in pieces of at most
// 255 characters. A field of any length is taken whole: the size keeps its
// last 16 digits, and only the name is cut to 31 characters in its record. A
// type beyond the range of long is not type 2.
// When `detail` is given, a failure also says why.
int readDevicePartitions(const char *path, PartitionList &list, int &count,
                         uint64_t &totalSize, CheckDetail *detail = nullptr);
