// Recognizer of the permitted partition tail layouts.
#pragma once

#include "layout/Partition.h"

// 1 when the last entries of the list, by name prefix, form one of the four
// permitted tails (ANDROID, CACHE or __NODL_CACHE, USRDATA, then optionally
// FAT or __NODL_FAT); 0 otherwise, also when the list is too short. `count`
// (0 to 33) entries are in slots 0 to count-1; nothing before slot 0 or past
// count-1 is read.
int matchLayoutTail(const PartitionList &list, int count);
