/*
 * Builds partition lists from expected records and reads them back for comparison. makeList copies
 * each record into a freshly allocated entry of a new heap list. listContents turns the slots
 * below a count back into name and start pairs, and filledSlotsFrom counts records from a given
 * slot on, so tests can see nothing was stored past a count.
 */
#include "PartitionListHelpers.h"

#include <cstdio>
#include <ios>
#include <stdexcept>

std::ostream &operator<<(std::ostream &out, const NamedStart &entry) {
  // std::dec afterwards restores decimal output, so the hex flag does not carry over to later
  // values on the same stream.
  return out << '{' << entry.name << ", 0x" << std::hex << entry.start
             << std::dec << '}';
}

std::unique_ptr<PartitionList>
makeList(const std::vector<NamedStart> &entries) {
  // Checked before anything is allocated, so too many entries throw without creating a list.
  if (entries.size() > kPartitionSlots) {
    throw std::invalid_argument("more entries than slots");
  }
  auto list = std::make_unique<PartitionList>();
  for (size_t i = 0; i < entries.size(); ++i) {
    PartitionEntryPtr entry = allocatePartitionEntry();
    if (!entry) {
      throw std::bad_alloc();
    }
    entry->start = entries[i].start;
    // snprintf bounded by the buffer size cuts a longer name and still ends it with NUL.
    std::snprintf(entry->name, sizeof entry->name, "%s",
                  entries[i].name.c_str());
    (*list)[i] = std::move(entry);
  }
  return list;
}

std::vector<NamedStart> listContents(const PartitionList &list, int count) {
  std::vector<NamedStart> contents;
  for (int i = 0; i < count; ++i) {
    // An empty slot below the count throws rather than being dereferenced.
    if (!list[i]) {
      throw std::logic_error("empty slot below the count");
    }
    contents.push_back({list[i]->name, list[i]->start});
  }
  return contents;
}

int filledSlotsFrom(const PartitionList &list, int first) {
  int filled = 0;
  for (int i = first; i < kPartitionSlots; ++i) {
    filled += list[i] != nullptr ? 1 : 0;
  }
  return filled;
}
