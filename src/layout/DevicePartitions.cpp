#include "layout/DevicePartitions.h"

#include "check/CheckDetail.h"
#include "check/CheckResult.h"
#include "common/Owned.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

int deviceType2Seen = 0;
int deviceFatType2Seen = 0;

namespace {

constexpr int kTableLineSize = 256;
// The table may hold this many partitions; one more fills the list's last
// slot and is refused.
constexpr int kMaxDevicePartitions = kPartitionSlots - 1;

// The fields of one table line that the reader uses. The texts point into the
// line buffer.
struct TableLine {
  const char *name;
  const char *sizeText;
  long type;
};

// Splits a line the way "%s %s %s %d %s" would, but the scan stores no field:
// it only notes where the fields lie, so a field of any length fits. Name and
// size text are then terminated in place, which keeps each field whole (the
// name is cut to 31 characters only when it is copied into a record). Returns
// false for a line that does not yield all five fields.
bool splitTableLine(char *line, TableLine &fields) {
  int nameStart = -1;
  int nameEnd = -1;
  int sizeStart = -1;
  int sizeEnd = -1;
  int typeStart = -1;
  int lineUsed = -1;
  std::sscanf(line, " %n%*s%n %n%*s%n %*s %n%*d %*s%n", &nameStart, &nameEnd,
              &sizeStart, &sizeEnd, &typeStart, &lineUsed);
  if (lineUsed < 0) {
    return false;
  }
  // strtol reads exactly the digits that %d matched, and gives a value out of
  // range a defined result (LONG_MAX or LONG_MIN, never type 2).
  fields.type = std::strtol(line + typeStart, nullptr, 10);
  line[nameEnd] = '\0';
  line[sizeEnd] = '\0';
  fields.name = line + nameStart;
  fields.sizeText = line + sizeStart;
  return true;
}

} // namespace

int readDevicePartitions(const char *path, PartitionList &list, int &count,
                         uint64_t &totalSize, CheckDetail *detail) {
  UniqueFile table(std::fopen(path, "r"));
  if (!table) {
    explain(detail, "cannot open the partition table %s", path);
    return kFileUnavailable;
  }
  char line[kTableLineSize];
  // The header names the columns and is never parsed.
  if (std::fgets(line, sizeof line, table.get()) == nullptr) {
    explain(detail, "the partition table %s is empty", path);
    return kUsageOrEmptyTable;
  }
  deviceType2Seen = 0;
  deviceFatType2Seen = 0;

  // Records are gathered here and handed to the caller only on success, so
  // every failure frees exactly the records this call made.
  PartitionList records;
  int entries = 0;
  uint64_t total = 0;
  while (std::fgets(line, sizeof line, table.get()) != nullptr) {
    TableLine fields{};
    if (!splitTableLine(line, fields)) {
      continue;
    }
    // Nothing from "bmtpool" on belongs to the layout being checked.
    if (std::strcmp(fields.name, "bmtpool") == 0) {
      break;
    }
    PartitionEntryPtr entry = allocatePartitionEntry();
    if (!entry) {
      explain(detail, "out of memory for a partition record");
      return kOutOfMemory;
    }
    entry->start = total;
    std::snprintf(entry->name, sizeof entry->name, "%s", fields.name);
    records[entries] = std::move(entry);
    ++entries;

    const uint64_t size = parseHex64AfterPrefix(fields.sizeText);
    if (fields.type == 2) {
      deviceType2Seen = 1;
      if (std::strcmp(fields.name, "fat") == 0) {
        deviceFatType2Seen = 1;
      }
    }
    if (entries > kMaxDevicePartitions) {
      explain(detail, "the partition table %s lists more than %d partitions",
              path, kMaxDevicePartitions);
      return kLayoutMismatch;
    }
    // Unsigned: a total past 2^64 wraps, as the sizes are not checked.
    total += size;
  }

  std::move(records.begin(), records.begin() + entries, list.begin());
  count = entries;
  totalSize = total;
  return kAccepted;
}
