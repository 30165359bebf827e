// Layout comparison on arbitrary lists. The input is decoded into a device
// list and a package list of 0 to 33 entries each, with arbitrary names and
// starts, and the two device flags; the comparison's verdict is checked
// against a plain restatement of the rules.
#include "FuzzSupport.h"

#include "check/CheckDetail.h"
#include "layout/DevicePartitions.h"
#include "layout/LayoutComparison.h"
#include "layout/LayoutTail.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Reads the input front to back; past its end every byte is 0.
class Bytes {
public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return used_ < size_ ? data_[used_++] : 0; }
  uint64_t next64() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value = value << 8 | next();
    }
    return value;
  }

private:
  const uint8_t *data_;
  size_t size_;
  size_t used_ = 0;
};

// Names the tails are made of, so that the fuzzer reaches every tail table
// without having to guess them; any other selector takes raw bytes.
constexpr const char *kTailNames[] = {"ANDROID",      "CACHE",      "USRDATA",
                                      "__NODL_CACHE", "__NODL_FAT", "FAT",
                                      "USRDATA_2",    "fat"};
constexpr uint8_t kTailNameCount = sizeof kTailNames / sizeof kTailNames[0];

struct DecodedList {
  std::unique_ptr<PartitionList> slots = std::make_unique<PartitionList>();
  int count = 0;
};

// Per entry: a name selector (a tail name, or a length 0 to 31 of raw bytes
// that follow) and a start selector (a small start, or 8 raw bytes), so that
// equal starts are as easy to reach as different ones.
DecodedList decodeList(Bytes &bytes) {
  DecodedList list;
  list.count = bytes.next() % (kPartitionSlots + 1);
  for (int i = 0; i < list.count; ++i) {
    PartitionEntryPtr entry = allocatePartitionEntry();
    FUZZ_CHECK(entry != nullptr);
    const uint8_t nameSelector = bytes.next();
    if (nameSelector < kTailNameCount) {
      std::snprintf(entry->name, sizeof entry->name, "%s",
                    kTailNames[nameSelector]);
    } else {
      const int length = nameSelector % 32;
      for (int c = 0; c < length; ++c) {
        entry->name[c] = static_cast<char>(bytes.next());
      }
      entry->name[length] = '\0';
    }
    const uint8_t startSelector = bytes.next();
    entry->start = startSelector & 1 ? bytes.next64() : startSelector >> 1;
    (*list.slots)[i] = std::move(entry);
  }
  return list;
}

bool startsWith(const char *name, std::string_view prefix) {
  return std::strncmp(name, prefix.data(), prefix.size()) == 0;
}

bool tailMatches(const PartitionList &list, int count) {
  static const std::string_view kTables[][4] = {
      {"USRDATA", "__NODL_CACHE", "ANDROID", {}},
      {"USRDATA", "CACHE", "ANDROID", {}},
      {"__NODL_FAT", "USRDATA", "CACHE", "ANDROID"},
      {"FAT", "USRDATA", "CACHE", "ANDROID"}};
  for (const auto &table : kTables) {
    const int length = table[3].empty() ? 3 : 4;
    bool matched = count >= length;
    for (int k = 1; matched && k <= length; ++k) {
      matched = startsWith(list[count - k]->name, table[k - 1]);
    }
    if (matched) {
      return true;
    }
  }
  return false;
}

struct Verdict {
  int result;
  bool tailDiffers;
};

Verdict expectedVerdict(const DecodedList &device, const DecodedList &package,
                        bool strict) {
  const int n = device.count;
  if (package.count != n || !tailMatches(*package.slots, n)) {
    return {6, false};
  }
  const bool fatRow = deviceType2Seen != 0 && deviceFatType2Seen != 0;
  const int firstTolerated = fatRow ? n - 3 : n - 2;
  bool tailDiffers = false;
  for (int i = 0; i < n; ++i) {
    const bool differs =
        (*device.slots)[i]->start != (*package.slots)[i]->start;
    const bool tolerated = i == firstTolerated || i == firstTolerated + 1;
    if (differs && !tolerated) {
      return {6, false};
    }
    tailDiffers = tailDiffers || (differs && tolerated);
  }
  return {strict && tailDiffers ? 7 : 0, tailDiffers};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes bytes(data, size);
  const uint8_t flags = bytes.next();
  deviceType2Seen = flags & 1;
  deviceFatType2Seen = flags >> 1 & 1;
  const bool strict = (flags >> 2 & 1) != 0;
  const DecodedList device = decodeList(bytes);
  const DecodedList package = decodeList(bytes);

  const int tail = matchLayoutTail(*package.slots, package.count);
  FUZZ_CHECK(tail == (tailMatches(*package.slots, package.count) ? 1 : 0));

  bool tailDiffers = !strict;
  const int result = compareLayouts(*device.slots, device.count, *package.slots,
                                    package.count, strict, tailDiffers);
  const Verdict expected = expectedVerdict(device, package, strict);
  FUZZ_CHECK(result == expected.result);
  FUZZ_CHECK(result == 6 || tailDiffers == expected.tailDiffers);

  // Asking for an explanation must not change the verdict.
  CheckDetail detail;
  bool explainedTailDiffers = !tailDiffers;
  FUZZ_CHECK(compareLayouts(*device.slots, device.count, *package.slots,
                            package.count, strict, explainedTailDiffers,
                            &detail) == result);
  FUZZ_CHECK(result == 6 || explainedTailDiffers == tailDiffers);
  return 0;
}
