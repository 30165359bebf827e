// Device partition table text: reads the input as the kernel's partition
// listing and checks the list and flags the layout comparison relies on.
#include "FuzzSupport.h"

#include "check/CheckDetail.h"
#include "layout/DevicePartitions.h"

#include <cstring>
#include <memory>

namespace {

// Slots 0 to count-1 hold named records, and nothing is stored past them.
void checkList(const PartitionList &list, int count, int limit) {
  FUZZ_CHECK(count >= 0 && count <= limit);
  for (int i = 0; i < kPartitionSlots; ++i) {
    FUZZ_CHECK((list[i] != nullptr) == (i < count));
    if (list[i] != nullptr) {
      FUZZ_CHECK(std::memchr(list[i]->name, '\0', sizeof list[i]->name) !=
                 nullptr);
    }
  }
}

struct Reading {
  std::unique_ptr<PartitionList> list = std::make_unique<PartitionList>();
  int result = 0;
  int count = 0;
  uint64_t total = 0;
  int type2Seen = 0;
  int fatType2Seen = 0;
};

// Flags from an earlier read must not leak into this one's verdict, so they
// start set.
Reading readTable(const char *path, CheckDetail *detail) {
  Reading reading;
  deviceType2Seen = 1;
  deviceFatType2Seen = 1;
  reading.result = readDevicePartitions(path, *reading.list, reading.count,
                                        reading.total, detail);
  reading.type2Seen = deviceType2Seen;
  reading.fatType2Seen = deviceFatType2Seen;
  return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fuzz::ScratchFile file("dumchar");
  file.write({reinterpret_cast<const char *>(data), size});

  // Asking for an explanation must not change the verdict.
  CheckDetail detail;
  const Reading explained = readTable(file.path(), &detail);
  // The list is on the heap, so a read before the first slot or past the
  // last one is caught by AddressSanitizer.
  const Reading reading = readTable(file.path(), nullptr);
  FUZZ_CHECK(explained.result == reading.result &&
             explained.count == reading.count &&
             explained.total == reading.total &&
             explained.type2Seen == reading.type2Seen &&
             explained.fatType2Seen == reading.fatType2Seen);
  const PartitionList *list = reading.list.get();
  const int result = reading.result;
  const int count = reading.count;
  const uint64_t total = reading.total;
  switch (result) {
  case 0:
    checkList(*list, count, kPartitionSlots - 1);
    FUZZ_CHECK(count == 0 || (*list)[0]->start == 0);
    break;
  case 1:
    // Only an empty file has no header line; the flags stay as they were.
    FUZZ_CHECK(size == 0);
    FUZZ_CHECK(deviceType2Seen == 1 && deviceFatType2Seen == 1);
    checkList(*list, count, 0);
    return 0;
  case 6:
    // The outputs stay unwritten, and all 33 records are freed again.
    FUZZ_CHECK(count == 0 && total == 0);
    checkList(*list, 0, 0);
    break;
  default:
    FUZZ_CHECK(result == 0 || result == 1 || result == 6);
  }
  FUZZ_CHECK(deviceType2Seen == 0 || deviceType2Seen == 1);
  FUZZ_CHECK(deviceFatType2Seen == 0 || deviceType2Seen == 1);
  return 0;
}
