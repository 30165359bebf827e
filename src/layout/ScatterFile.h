// Reader of the package's scatter file: "name 0xSTART" lines.
#pragma once

struct CheckDetail;

#include "layout/Partition.h"

// Reads `path` into `list`, one entry per accepted line, in file order.
// `count` is set to 0 first and grows with each record, so it is valid
// whatever the result: 0 when the whole file was read, 3 when it cannot be
// opened, 5 when a record cannot be allocated, 6 when more lines are accepted
// than the list has slots (such a package can never match a device). On 5 and
// 6 the records stored so far stay in the list, counted, for the caller to
// free; nothing is ever written past the last slot. Lines are read in pieces of
// at most 511 characters. A token of any length is taken whole: the address
// keeps its last 16 digits, and only the name is cut to 31 characters.
// When `detail` is given, a failure also says why.
int readScatterPartitions(const char *path, PartitionList &list, int &count,
                          CheckDetail *detail = nullptr);
