#include "layout/ScatterFile.h"

#include "check/CheckDetail.h"
#include "check/CheckResult.h"
#include "common/Owned.h"

#include <cstdio>
#include <utility>

namespace {

constexpr int kScatterLineSize = 512;

// The two tokens of a partition line, terminated in place in the line buffer.
struct ScatterLine {
  const char *name;
  const char *address;
};

// Takes the first two tokens the way "%s %s" would, but the scan stores
// neither: it only notes where they lie, so a token of any length fits (the
// name is cut to 31 characters only when it is copied into a record, and the
// address is parsed whole). Returns false for a line with fewer than two
// tokens.
bool splitScatterLine(char *line, ScatterLine &tokens) {
  int nameStart = -1;
  int nameEnd = -1;
  int addressStart = -1;
  int addressEnd = -1;
  std::sscanf(line, " %n%*s%n %n%*s%n", &nameStart, &nameEnd, &addressStart,
              &addressEnd);
  if (addressEnd < 0) {
    return false;
  }
  line[nameEnd] = '\0';
  line[addressEnd] = '\0';
  tokens.name = line + nameStart;
  tokens.address = line + addressStart;
  return true;
}

} // namespace

int readScatterPartitions(const char *path, PartitionList &list, int &count,
                          CheckDetail *detail) {
  count = 0;
  UniqueFile scatter(std::fopen(path, "r"));
  if (!scatter) {
    explain(detail, "cannot open the extracted scatter file %s", path);
    return kFileUnavailable;
  }
  char line[kScatterLineSize];
  while (std::fgets(line, sizeof line, scatter.get()) != nullptr) {
    // Braces in the first column open and close the blocks that carry no
    // partition of their own.
    if (line[0] == '\0' || line[0] == '{' || line[0] == '}') {
      continue;
    }
    ScatterLine tokens{};
    if (!splitScatterLine(line, tokens)) {
      continue;
    }
    // One line more than the list holds: no device table has that many
    // partitions, so the layouts could never match anyway.
    if (count == kPartitionSlots) {
      explain(detail, "the scatter file lists more than %d partitions",
              kPartitionSlots);
      return kLayoutMismatch;
    }
    PartitionEntryPtr entry = allocatePartitionEntry();
    if (!entry) {
      explain(detail, "out of memory for a partition record");
      return kOutOfMemory;
    }
    entry->start = parseHex64AfterPrefix(tokens.address);
    std::snprintf(entry->name, sizeof entry->name, "%s", tokens.name);
    list[count] = std::move(entry);
    ++count;
  }
  return kAccepted;
}
