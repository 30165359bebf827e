// Scatter text: reads the input as a package's scatter file and checks the
// list that the layout comparison receives.
#include "FuzzSupport.h"

#include "check/CheckDetail.h"
#include "layout/ScatterFile.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fuzz::ScratchFile file("scatter");
  file.write({reinterpret_cast<const char *>(data), size});

  // On the heap, so a write past the last slot is caught by
  // AddressSanitizer.
  const auto list = std::make_unique<PartitionList>();
  int count = -1;
  const int result = readScatterPartitions(file.path(), *list, count);

  // Asking for an explanation must not change the verdict or the records.
  const auto explainedList = std::make_unique<PartitionList>();
  int explainedCount = -1;
  CheckDetail detail;
  FUZZ_CHECK(readScatterPartitions(file.path(), *explainedList, explainedCount,
                                   &detail) == result);
  FUZZ_CHECK(explainedCount == count);
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK((*explainedList)[i]->start == (*list)[i]->start);
    FUZZ_CHECK(std::strcmp((*explainedList)[i]->name, (*list)[i]->name) == 0);
  }
  // 6 ends a file with more lines than the list has slots.
  FUZZ_CHECK(result == 0 || result == 6);
  FUZZ_CHECK(count >= 0 && count <= kPartitionSlots);
  FUZZ_CHECK(result != 6 || count == kPartitionSlots);
  for (int i = 0; i < kPartitionSlots; ++i) {
    const PartitionEntry *entry = (*list)[i].get();
    FUZZ_CHECK((entry != nullptr) == (i < count));
    if (entry != nullptr) {
      const void *end = std::memchr(entry->name, '\0', sizeof entry->name);
      FUZZ_CHECK(end != nullptr);
      // A record's name is a whole token: never empty, no white space.
      FUZZ_CHECK(entry->name[0] != '\0');
      for (const char *c = entry->name; *c != '\0'; ++c) {
        FUZZ_CHECK(*c != ' ' && *c != '\t' && *c != '\n');
      }
    }
  }
  return 0;
}
