// Building and reading partition lists in the layout tests.
#pragma once

#include "layout/Partition.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// What a test expects of one record.
struct NamedStart {
  std::string name;
  uint64_t start;

  bool operator==(const NamedStart &) const = default;
};

std::ostream &operator<<(std::ostream &out, const NamedStart &entry);

// A list on the heap, so that the address sanitizer reports any read or write
// before its first slot or past its last. Slots 0 to entries.size()-1 hold the
// given records, the rest are empty.
std::unique_ptr<PartitionList> makeList(const std::vector<NamedStart> &entries);

// The records in slots 0 to count-1.
std::vector<NamedStart> listContents(const PartitionList &list, int count);

// How many slots from `first` to the end hold a record.
int filledSlotsFrom(const PartitionList &list, int first);
