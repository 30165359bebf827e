// Allocation failure, swept: each representative run is repeated with its
// first, second, third ... allocation failing, until a run makes fewer
// allocations than the one asked to fail. Every failed run must give the code
// its caller defines and leave nothing behind; in the sanitizer build
// LeakSanitizer checks at exit that no run leaked.
#include "check/CheckPackage.h"
#include "check/DevicePaths.h"
#include "layout/DevicePartitions.h"
#include "layout/ScatterFile.h"
#include "zipreader/EntryContents.h"
#include "zipreader/EntryHashTable.h"
#include "zipreader/ZipArchive.h"

#include "FaultInjection.h"
#include "StdoutCapture.h"
#include "TempDir.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The entry name of the updater script inside a package.
constexpr const char *kScriptEntry =
    "META-INF/com/google/android/updater-script";

// No sweep here comes near this many allocations; reaching it means the run
// under test never stops allocating.
constexpr unsigned long kSweepLimit = 1000;

// failed holds one outcome per injected failure, in order; clean holds the first run that made
// fewer allocations than the one set to fail, so no failure reached it.
template <typename Outcome> struct Sweep {
  std::vector<Outcome> failed;   // failed[n - 1]: the run whose n-th failed
  Outcome clean{};               // the last run, in which nothing failed
  unsigned long allocations = 0; // made by the clean run
};

// Run n makes the n-th counted allocation fail. A run making three allocations fails at n = 1, 2
// and 3 and is clean at n = 4, giving three failed outcomes and allocations = 3; that is why every
// test then asserts failed.size() == allocations.
template <typename Run> auto sweepAllocations(Run run) {
  Sweep<decltype(run())> sweep;
  for (unsigned long n = 1; n <= kSweepLimit; ++n) {
    faults::AllocationFailure failure(n);
    auto outcome = run();
    // Fewer allocations than n means the failure never fired, so this run is the clean one and its
    // count is the total.
    if (faults::countedAllocations() < n) {
      sweep.clean = outcome;
      sweep.allocations = faults::countedAllocations();
      return sweep;
    }
    sweep.failed.push_back(outcome);
  }
  // Returns what was gathered, with no clean run, so the caller's later checks on clean fail too.
  ADD_FAILURE() << "no run got through " << kSweepLimit << " allocations";
  return sweep;
}

// Counts the entries of /proc/self/fd. The iterator's own descriptor is among them, but it is
// there in every call alike, so before-and-after comparisons still hold.
size_t openDescriptors() {
  return static_cast<size_t>(std::distance(
      fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Each start equals the sum of the device table's sizes before it: 0x40000, then 0x40000+0x60000 =
// 0xa0000, then +0x600000 = 0x6a0000, then +0x20000000 = 0x206a0000, then +0x10000000 =
// 0x306a0000. The layout matches, so a clean check gets as far as extracting the script.
const std::string kScatter = "PRELOADER 0x0\n{\n}\n"
                             "UBOOT 0x40000\n{\n}\n"
                             "BOOTIMG 0xa0000\n{\n}\n"
                             "ANDROID 0x6a0000\n{\n}\n"
                             "CACHE 0x206a0000\n{\n}\n"
                             "USRDATA 0x306a0000\n{\n}\n";

// The read is expected to give six records and a total of 0x706a0000, which is USRDATA's start
// 0x306a0000 plus its size 0x40000000; the bmtpool line adds neither.
const std::string kDeviceTable =
    "Part_Name\tSize\tStartAddr\tType\tMapTo\n"
    "preloader 0x0000000000040000 0x0 2 /dev/misc-sd\n"
    "uboot     0x0000000000060000 0x0 2 /dev/block/mmcblk0\n"
    "bootimg   0x0000000000600000 0x0 2 /dev/block/mmcblk0\n"
    "android   0x0000000020000000 0x0 2 /dev/block/mmcblk0p3\n"
    "cache     0x0000000010000000 0x0 2 /dev/block/mmcblk0p4\n"
    "usrdata   0x0000000040000000 0x0 2 /dev/block/mmcblk0p5\n"
    "bmtpool   0x0000000001500000 0x0 2 /dev/block/mmcblk0\n";
// The number of partitions in kScatter, and the number of records the tests expect from
// kDeviceTable.
constexpr int kPartitionCount = 6;

// Asserts device "tern", which the check test's build.prop supplies, so that run can accept.
const std::string kScript =
    "assert(getprop(\"ro.product.device\") == \"tern\");\n"
    "ui_print(\"Verifying current system...\");\n";

// Scatter and type stored, the script deflated: the check's allocations are
// then the open's, the partition records', and zlib's for the script alone.
std::string representativePackage() {
  // build.prop and the 5000-byte boot.img are extra entries that the open must index, even though
  // the check reads only the first three.
  return ZipBuilder()
      .add("scatter.txt", kScatter, 0)
      .add("type.txt", "1\n", 0)
      .add(kScriptEntry, kScript, 8)
      .add("system/build.prop", "ro.product.device=tern\n", 8)
      .add("boot.img", pseudoRandomBytes(5000, 3), 0)
      .build();
}

// released is sampled before closeZipArchive, so it shows what the open itself left behind.
struct OpenOutcome {
  int result = 0;
  bool released = false; // no descriptor, entry array or table left
  std::string output;
};

TEST(AllocationFailure, FailedOpenReleasesEverythingWithoutAMessage) {
  const TempDir dir;
  const std::string package = dir.write("package.zip", representativePackage());
  const size_t descriptorsBefore = openDescriptors();

  // Each run opens a fresh archive under capture; closeZipArchive is called after failed opens
  // too, so a failed open must leave a state that close accepts.
  const auto sweep = sweepAllocations([&] {
    StdoutCapture capture;
    ZipArchive archive;
    OpenOutcome outcome;
    outcome.result = openZipArchive(package.c_str(), &archive);
    outcome.released = archive.fileDescriptor == -1 &&
                       archive.entries == nullptr &&
                       archive.nameTable == nullptr;
    closeZipArchive(&archive);
    outcome.output = capture.finish();
    return outcome;
  });

  // The entry array, the table and its slots at least.
  EXPECT_GE(sweep.allocations, 3u);
  ASSERT_EQ(sweep.failed.size(), sweep.allocations);
  for (size_t i = 0; i < sweep.failed.size(); ++i) {
    SCOPED_TRACE("allocation " + std::to_string(i + 1) + " failed");
    // Every failure point must give -1 and print nothing.
    EXPECT_EQ(sweep.failed[i].result, -1);
    EXPECT_TRUE(sweep.failed[i].released);
    EXPECT_EQ(sweep.failed[i].output, "");
  }
  EXPECT_EQ(sweep.clean.result, 0);
  // Compared after all runs, so no failed open may have kept the package's descriptor.
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

struct InflateOutcome {
  bool processed = false;
  std::string delivered;
  std::string output;
};

// The callback appends each chunk to the std::string passed as context and returns true for every
// chunk.
bool appendChunk(const unsigned char *bytes, int32_t length, void *context) {
  static_cast<std::string *>(context)->append(
      reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
  return true;
}

// The archive is opened once, outside the sweep, so only the extraction's allocations are counted
// and failed.
TEST(AllocationFailure, FailedZlibStateIsReportedAndFreed) {
  const TempDir dir;
  const std::string contents = pseudoRandomBytes(70000, 9);
  const std::string package = dir.write(
      "package.zip", ZipBuilder().add("big.bin", contents, 8).build());
  ZipArchive archive;
  ASSERT_EQ(openZipArchive(package.c_str(), &archive), 0);
  const ZipArchiveCloser closer(&archive);
  const ZipEntry *entry = findZipEntry(&archive, "big.bin");
  ASSERT_NE(entry, nullptr);

  const auto sweep = sweepAllocations([&] {
    StdoutCapture capture;
    InflateOutcome outcome;
    outcome.processed =
        processEntryContents(&archive, entry, appendChunk, &outcome.delivered);
    outcome.output = capture.finish();
    return outcome;
  });

  // zlib's state, and its window once there is output.
  EXPECT_GE(sweep.allocations, 1u);
  ASSERT_EQ(sweep.failed.size(), sweep.allocations);
  for (size_t i = 0; i < sweep.failed.size(); ++i) {
    SCOPED_TRACE("allocation " + std::to_string(i + 1) + " failed");
    EXPECT_FALSE(sweep.failed[i].processed);
    // Z_MEM_ERROR, from inflateInit2 or from inflate.
    EXPECT_NE(sweep.failed[i].output.find("(zerr=-4)"), std::string::npos)
        << sweep.failed[i].output;
  }
  // The first allocation is inflateInit2's state, so failing it must give exactly this line.
  ASSERT_EQ(sweep.failed.front().output,
            "zipreader: Call to inflateInit2 failed (zerr=-4)\n");
  EXPECT_TRUE(sweep.clean.processed);
  // The clean run must deliver the bytes unchanged, all 70000 of them.
  EXPECT_EQ(sweep.clean.delivered, contents);
}

struct ListOutcome {
  int result = 0;
  int count = 0;
  uint64_t total = 0;
  // One entry per slot of the list, true where the slot holds a record.
  std::vector<bool> filled; // which slots hold a record
};

// Copies the results and marks each slot of the list as filled or empty.
ListOutcome describe(int result, int count, uint64_t total,
                     const PartitionList &list) {
  ListOutcome outcome{result, count, total, {}};
  for (const auto &slot : list) {
    outcome.filled.push_back(slot != nullptr);
  }
  return outcome;
}

// firstSlotsFilled(2) gives true, true and then false for the remaining kPartitionSlots entries,
// the same length as describe builds.
std::vector<bool> firstSlotsFilled(int filled) {
  std::vector<bool> slots(kPartitionSlots, false);
  std::fill(slots.begin(), slots.begin() + filled, true);
  return slots;
}

TEST(AllocationFailure, FailedDeviceRecordGives5AndFreesTheRecordsSoFar) {
  const TempDir dir;
  const std::string table = dir.write("dumchar_info", kDeviceTable);
  // A failed read must leave count untouched, and this sentinel tells that apart from a written 0.
  constexpr int kUnwritten = -7;

  const auto sweep = sweepAllocations([&] {
    PartitionList list;
    int count = kUnwritten;
    uint64_t total = 0;
    const int result = readDevicePartitions(table.c_str(), list, count, total);
    return describe(result, count, total, list);
  });

  // One record per partition, and nothing else.
  ASSERT_EQ(sweep.allocations, static_cast<unsigned long>(kPartitionCount));
  ASSERT_EQ(sweep.failed.size(), sweep.allocations);
  for (size_t i = 0; i < sweep.failed.size(); ++i) {
    SCOPED_TRACE("allocation " + std::to_string(i + 1) + " failed");
    EXPECT_EQ(sweep.failed[i].result, 5);
    EXPECT_EQ(sweep.failed[i].count, kUnwritten);
    EXPECT_EQ(sweep.failed[i].total, 0u);
    // Whichever record fails, every record made before it is freed, so no slot is left filled.
    EXPECT_EQ(sweep.failed[i].filled, firstSlotsFilled(0));
  }
  EXPECT_EQ(sweep.clean.result, 0);
  EXPECT_EQ(sweep.clean.count, kPartitionCount);
  EXPECT_EQ(sweep.clean.total, 0x706a0000u);
}

TEST(AllocationFailure, FailedScatterRecordGives5AndKeepsTheRecordsSoFar) {
  const TempDir dir;
  const std::string scatter = dir.write("scatter", kScatter);

  const auto sweep = sweepAllocations([&] {
    PartitionList list;
    int count = 0;
    const int result = readScatterPartitions(scatter.c_str(), list, count);
    return describe(result, count, 0, list);
  });

  ASSERT_EQ(sweep.allocations, static_cast<unsigned long>(kPartitionCount));
  ASSERT_EQ(sweep.failed.size(), sweep.allocations);
  for (size_t i = 0; i < sweep.failed.size(); ++i) {
    SCOPED_TRACE("allocation " + std::to_string(i + 1) + " failed");
    EXPECT_EQ(sweep.failed[i].result, 5);
    // The records made before the failure stay for the caller to free.
    EXPECT_EQ(sweep.failed[i].count, static_cast<int>(i));
    EXPECT_EQ(sweep.failed[i].filled, firstSlotsFilled(static_cast<int>(i)));
  }
  EXPECT_EQ(sweep.clean.result, 0);
  EXPECT_EQ(sweep.clean.count, kPartitionCount);
}

// Matches only the very object stored, and returns 0 on a match.
int sameItem(const void *stored, const void *key) {
  return stored == key ? 0 : 1;
}

TEST(AllocationFailureDeathTest, FailedTableGrowthAbortsWithItsLine) {
  // The threadsafe style runs the whole test again in the child, so the table and its first
  // insertion are rebuilt there before the failing insertion.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const int first = 1;
  static const int second = 2;
  // A table of one slot grows on its first insertion: that growth is the only
  // allocation the insertion makes.
  EntryHashTable *table = createEntryHashTable(1, nullptr);
  ASSERT_NE(table, nullptr);
  {
    // A limit of 0 fails nothing here and only counts, so the first insertion succeeds and its
    // single allocation, the growth, can be measured.
    faults::AllocationFailure countOnly(0);
    EXPECT_EQ(lookupOrAdd(table, 1, &first, sameItem, true), &first);
    EXPECT_EQ(faults::countedAllocations(), 1u);
  }
  // The second insertion needs another growth, and that is failed; the process must then end with
  // the line.
  EXPECT_DEATH(
      {
        // The line goes to standard output; the death test reads standard
        // error.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const faults::AllocationFailure failure(1);
        lookupOrAdd(table, 2, &second, sameItem, true);
      },
      "zipreader: hash table resize failure\n");
  // The death happened in a child process, so the parent's table still holds only the first item.
  EXPECT_EQ(table->itemCount, 1);
  freeEntryHashTable(table);
}

struct CheckOutcome {
  int result = 0;
  std::string output;
  bool scratchEmpty = false;
};

TEST(AllocationFailure, CheckPackageGivesTheCodeOfTheStepThatFailed) {
  const TempDir dir;
  const std::string package = dir.write("package.zip", representativePackage());
  const std::string table = dir.write("proc/dumchar_info", kDeviceTable);
  const std::string properties =
      dir.write("system/build.prop", "ro.product.device=tern\n");
  const std::string scratch = dir.file("sdcard");
  fs::create_directory(scratch);
  // Points the check at the temporary table, properties and scratch folder instead of the
  // device's.
  const DevicePaths paths = devicePathsWith(table, properties, scratch);
  const size_t descriptorsBefore = openDescriptors();

  // One counted open, with its output captured and discarded, gives the number of allocations that
  // precede the records in checkPackage's own open.
  unsigned long openAllocations = 0;
  {
    ZipArchive archive;
    StdoutCapture capture;
    const faults::AllocationFailure countOnly(0);
    ASSERT_EQ(openZipArchive(package.c_str(), &archive), 0);
    openAllocations = faults::countedAllocations();
    closeZipArchive(&archive);
  }
  // Device records, then package records.
  const unsigned long recordsEnd = openAllocations + 2 * kPartitionCount;

  const auto sweep = sweepAllocations([&] {
    StdoutCapture capture;
    CheckOutcome outcome;
    // Each run does the whole check, its own open included, so allocation numbers line up with the
    // boundaries measured above.
    outcome.result = checkPackage(package.c_str(), paths);
    outcome.output = capture.finish();
    outcome.scratchEmpty = fs::is_empty(scratch);
    return outcome;
  });

  // After the records only the script's zlib state and window are left.
  ASSERT_GT(sweep.allocations, recordsEnd);
  ASSERT_EQ(sweep.failed.size(), sweep.allocations);
  for (size_t i = 0; i < sweep.failed.size(); ++i) {
    const unsigned long n = i + 1;
    SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
    const CheckOutcome &outcome = sweep.failed[i];
    // Whatever failed, no extracted file may remain in the scratch folder.
    EXPECT_TRUE(outcome.scratchEmpty);
    if (n <= openAllocations) {
      // A failed open gives 2 and prints nothing, like openZipArchive alone.
      EXPECT_EQ(outcome.result, 2);
      EXPECT_EQ(outcome.output, "");
    } else if (n <= recordsEnd) {
      EXPECT_EQ(outcome.result, 5);
      EXPECT_EQ(outcome.output, "");
    } else {
      // A failed inflate gives 4 with the zlib error line and the extraction failure line.
      EXPECT_EQ(outcome.result, 4);
      EXPECT_NE(outcome.output.find("(zerr=-4)"), std::string::npos)
          << outcome.output;
      EXPECT_NE(
          outcome.output.find("zipreader: Can't extract entry to file.\n"),
          std::string::npos);
    }
  }
  EXPECT_EQ(sweep.clean.result, 0);
  EXPECT_TRUE(sweep.clean.scratchEmpty);
  // After every failed and clean run, no descriptor is left open.
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

} // namespace
