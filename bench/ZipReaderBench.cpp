// Open, lookup and extraction costs of the zip reader. The large-archive
// cases hold 65,535 entries (the most an end record can count) whose names
// come in ascending, descending or random order: sorting must not make the
// unsorted ones much dearer than the sorted one.
#include "TempDir.h"
#include "ZipBuilder.h"
#include "common/Owned.h"
#include "zipreader/Extraction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLargeEntryCount = 65535;

enum NameOrder { kAscending, kDescending, kRandom };

// Each name pads its index to five digits, so numeric order and byte order agree: 7 gives
// "system/app/file00007.apk", and it sorts before "file00010". The fixed seed 42 makes the random
// order the same on every call and every run, so the random archive has the same layout each time.
std::vector<std::string> entryNames(NameOrder order) {
  std::vector<std::string> names;
  names.reserve(kLargeEntryCount);
  char name[32];
  for (int i = 0; i < kLargeEntryCount; ++i) {
    std::snprintf(name, sizeof name, "system/app/file%05d.apk", i);
    names.emplace_back(name);
  }
  if (order == kDescending) {
    std::reverse(names.begin(), names.end());
  } else if (order == kRandom) {
    std::shuffle(names.begin(), names.end(), std::mt19937(42));
  }
  return names;
}

// Archives live for the whole run, one per kind, in one temporary folder.
const TempDir &benchDir() {
  static const TempDir dir;
  return dir;
}

// Each order's archive is built on its first request, before any timed loop starts, and is then
// reused from the map. The file name uses the enum's value, so kRandom gives "large2.zip". Map
// nodes do not move when later orders are added, so the returned reference stays valid.
const std::string &largeArchive(NameOrder order) {
  static std::map<NameOrder, std::string> paths;
  auto found = paths.find(order);
  if (found == paths.end()) {
    ZipBuilder builder;
    for (const std::string &name : entryNames(order)) {
      // Contents are left empty, so the archive's cost lies in its 65,535 directory entries and
      // not in their data.
      builder.add(name, "");
    }
    found =
        paths
            .emplace(order,
                     benchDir().write("large" + std::to_string(order) + ".zip",
                                      builder.build()))
            .first;
  }
  return found->second;
}

const std::string &payloadArchive() {
  // The stored entry holds 8 MiB (8 << 20 bytes). The deflated one joins 8 MiB of one repeated
  // byte to 1 MiB of pseudo-random bytes, 9 MiB uncompressed in all.
  static const std::string path = benchDir().write(
      "payload.zip",
      ZipBuilder()
          .add("stored", pseudoRandomBytes(8 << 20, 1))
          .add("deflated",
               std::string(8 << 20, 'x') + pseudoRandomBytes(1 << 20, 2), 8)
          .build());
  return path;
}

void openLarge(benchmark::State &state) {
  const std::string &path =
      largeArchive(static_cast<NameOrder>(state.range(0)));
  // Every iteration both opens and closes, so each measured time includes a full open of a
  // 65,535-entry archive.
  for (auto _ : state) {
    ZipArchive archive;
    if (openZipArchive(path.c_str(), &archive) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(archive.entries);
    closeZipArchive(&archive);
  }
}
BENCHMARK(openLarge)
    ->ArgName("order")
    ->Arg(kAscending)
    ->Arg(kDescending)
    ->Arg(kRandom)
    ->Unit(benchmark::kMillisecond);

void lookupLarge(benchmark::State &state) {
  ZipArchive archive;
  if (openZipArchive(largeArchive(kRandom).c_str(), &archive) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  // Looking up names in the same shuffled order, and wrapping after the last of 65,535, means each
  // lookup is for a name that is present and differs from the previous one.
  const std::vector<std::string> names = entryNames(kRandom);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(findZipEntry(&archive, names[next].c_str()));
    next = (next + 1) % names.size();
  }
  closeZipArchive(&archive);
}
BENCHMARK(lookupLarge);

void extract(benchmark::State &state, const char *name) {
  ZipArchive archive;
  if (openZipArchive(payloadArchive().c_str(), &archive) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  // The entry is looked up once, outside the timed loop, so only extraction to /dev/null is
  // measured.
  const ZipEntry *entry = findZipEntry(&archive, name);
  UniqueFd sink(open("/dev/null", O_WRONLY));
  for (auto _ : state) {
    if (!extractZipEntryToFd(&archive, entry, sink.get())) {
      state.SkipWithError("extraction failed");
      break;
    }
  }
  // For example, 10 iterations of "stored" report 10 × 8,388,608 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          entry->uncompressedSize);
  closeZipArchive(&archive);
}
BENCHMARK_CAPTURE(extract, stored, "stored")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(extract, deflated, "deflated")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
