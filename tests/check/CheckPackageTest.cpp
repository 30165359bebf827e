// The package check procedure, run on a device laid out in a private folder:
// every result code, strictness from the type entry, and what the run leaves
// in its scratch folder.
#include "check/CheckPackage.h"
#include "check/DevicePaths.h"

#include "StdoutCapture.h"
#include "TempDir.h"
#include "UnlinkHook.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char *kScriptEntry =
    "META-INF/com/google/android/updater-script";

// Names and starts of the device below, as a matching scatter file lists them.
const std::vector<std::pair<std::string, uint64_t>> kPartitions = {
    {"PRELOADER", 0x0},    {"UBOOT", 0x40000},    {"BOOTIMG", 0xa0000},
    {"ANDROID", 0x6a0000}, {"CACHE", 0x206a0000}, {"USRDATA", 0x306a0000},
};

const std::string kDeviceTable =
    "Part_Name\tSize\tStartAddr\tType\tMapTo\n"
    "preloader    0x0000000000040000   0x0000000000000000   2   /dev/misc-sd\n"
    "uboot        0x0000000000060000   0x0000000000040000   2   "
    "/dev/block/mmcblk0\n"
    "bootimg      0x0000000000600000   0x00000000000a0000   2   "
    "/dev/block/mmcblk0\n"
    "ANDROID      0x0000000020000000   0x00000000006a0000   2   "
    "/dev/block/mmcblk0p3\n"
    "CACHE        0x0000000010000000   0x00000000206a0000   2   "
    "/dev/block/mmcblk0p4\n"
    "USRDATA      0x0000000040000000   0x00000000306a0000   2   "
    "/dev/block/mmcblk0p5\n"
    "bmtpool      0x0000000001500000   0x00000000ffff00a8   2   "
    "/dev/block/mmcblk0\n";

// 33 partitions: one more than a device table may hold.
std::string oversizedDeviceTable() {
  std::string table = "Part_Name\tSize\tStartAddr\tType\tMapTo\n";
  for (int i = 0; i < 33; ++i) {
    table +=
        "part" + std::to_string(i) + " 0x100000 0x0 2 /dev/block/mmcblk0\n";
  }
  return table;
}

// 30 more entry lines: with the 6 of scatter() more than a partition list
// has slots.
std::string longScatterTail() {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += "EXTRA" + std::to_string(i) + " 0x" + std::to_string(i) + "0000\n";
  }
  return text;
}

const std::string kFingerprint =
    "Example/tern/tern:4.4.2/KOT49H/1418640000:user/release-keys";

const std::string kBuildProperties = "ro.build.id=KOT49H\n"
                                     "ro.product.device=tern\n"
                                     "ro.build.product=tern\n"
                                     "ro.build.fingerprint=" +
                                     kFingerprint + "\n";

const std::string kScript =
    "assert(getprop(\"ro.product.device\") == \"tern\" || "
    "getprop(\"ro.build.product\") == \"tern\");\n"
    "assert(file_getprop(\"/system/build.prop\", \"ro.build.fingerprint\") == "
    "\"" +
    kFingerprint +
    "\");\n"
    "ui_print(\"Verifying current system...\");\n";

// The scatter text of kPartitions, with the start of `moved` (if any) moved
// on by 1 MiB and `dropped` (if any) left out. Every entry line is followed
// by a brace pair, as in real scatter files.
std::string scatter(std::string_view moved = "",
                    std::string_view dropped = "") {
  std::string text;
  for (const auto &[name, start] : kPartitions) {
    if (name == dropped) {
      continue;
    }
    char line[96];
    std::snprintf(line, sizeof line, "%s 0x%llx\n{\n}\n", name.c_str(),
                  static_cast<unsigned long long>(
                      name == moved ? start + 0x100000 : start));
    text += line;
  }
  return text;
}

struct PackageEntry {
  std::string name;
  std::string contents;
  uint16_t method = 0; // 0 stored, 8 deflated, others refused by the reader
};

std::vector<PackageEntry> packageEntries(std::string scatterText = scatter(),
                                         std::string type = "1\n",
                                         std::string script = kScript) {
  return {
      {.name = "scatter.txt", .contents = std::move(scatterText), .method = 8},
      {.name = "type.txt", .contents = std::move(type), .method = 0},
      {.name = kScriptEntry, .contents = std::move(script), .method = 8},
  };
}

std::vector<PackageEntry> without(std::vector<PackageEntry> entries,
                                  std::string_view name) {
  std::erase_if(entries,
                [&](const PackageEntry &entry) { return entry.name == name; });
  return entries;
}

// The named entry stored with a compression method the reader refuses.
std::vector<PackageEntry> unextractable(std::vector<PackageEntry> entries,
                                        std::string_view name) {
  for (PackageEntry &entry : entries) {
    if (entry.name == name) {
      entry.method = 12;
    }
  }
  return entries;
}

std::string zipOf(const std::vector<PackageEntry> &entries) {
  ZipBuilder builder;
  for (const PackageEntry &entry : entries) {
    builder.add(entry.name, entry.contents, entry.method);
  }
  return builder.build();
}

enum class Scratch { Folder, Missing, PlainFile };

struct DeviceSetup {
  std::optional<std::string> package =
      {}; // the package file's bytes; none: absent
  std::optional<std::string> deviceTable = kDeviceTable;
  std::optional<std::string> buildProperties = kBuildProperties;
  Scratch scratch = Scratch::Folder;
  // Temporary file names taken by a non-empty folder, which no removal can
  // clear, before the run.
  std::vector<std::string> blockedNames = {};
};

int openDescriptorCount() {
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator it("/proc/self/fd", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

bool isOpenInThisProcess(const std::string &path) {
  std::error_code error;
  for (fs::directory_iterator it("/proc/self/fd", error), end;
       !error && it != end; it.increment(error)) {
    std::error_code linkError;
    if (fs::read_symlink(it->path(), linkError) == path) {
      return true;
    }
  }
  return false;
}

// A device in a private folder: proc/dumchar_info, system/build.prop, the
// scratch folder sdcard/ and the package update.zip beside them.
class TestDevice {
public:
  explicit TestDevice(const DeviceSetup &setup)
      : scratchFolder(dir.file("sdcard")),
        paths(devicePathsWith(dir.file("proc/dumchar_info"),
                              dir.file("system/build.prop"), scratchFolder)),
        packagePath(dir.file("update.zip")) {
    if (setup.package) {
      dir.write("update.zip", *setup.package);
    }
    if (setup.deviceTable) {
      dir.write("proc/dumchar_info", *setup.deviceTable);
    }
    if (setup.buildProperties) {
      dir.write("system/build.prop", *setup.buildProperties);
    }
    if (setup.scratch == Scratch::Folder) {
      fs::create_directory(scratchFolder);
    } else if (setup.scratch == Scratch::PlainFile) {
      dir.write("sdcard", "not a folder\n");
    }
    for (const std::string &name : setup.blockedNames) {
      dir.write("sdcard/" + name + "/keep", "kept\n");
    }
  }

  // Runs the check; what it printed is kept in `output`.
  CheckResult check() {
    StdoutCapture capture;
    const CheckResult result = checkPackage(packagePath.c_str(), paths);
    output = capture.finish();
    return result;
  }

  std::set<std::string> scratchNames() const {
    std::set<std::string> names;
    for (const fs::directory_entry &entry :
         fs::directory_iterator(scratchFolder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string scratchFile(std::string_view name) const {
    return scratchFolder + "/" + std::string(name);
  }

  TempDir dir;
  std::string scratchFolder;
  DevicePaths paths;
  std::string packagePath;
  std::string output;
};

// The check prints nothing itself: any line comes from the zip reader.
void expectOnlyZipReaderLines(const std::string &output) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("zipreader: ")) << "line: " << line;
  }
}

struct ResultRow {
  const char *name;
  DeviceSetup setup;
  CheckResult expected;
};

TEST(CheckPackage, GivesTheCodeOfTheFirstFailingStepAndLeavesNothingBehind) {
  const std::string good = zipOf(packageEntries());
  const std::vector<ResultRow> rows = {
      {"accepted_layout_unchanged", {.package = good}, 0},
      {"accepted_strict_layout_unchanged",
       {.package = zipOf(packageEntries(scatter(), "0\n"))},
       0},
      {"accepted_tail_moved",
       {.package = zipOf(packageEntries(scatter("USRDATA")))},
       16},
      {"device_table_without_first_line",
       {.package = good, .deviceTable = ""},
       1},
      {"package_missing", {}, 2},
      {"package_not_a_zip",
       {.package = "PRELOADER 0x0\nthis is a text file, not an archive\n"},
       2},
      {"package_empty", {.package = ""}, 2},
      {"no_scatter_entry",
       {.package = zipOf(without(packageEntries(), "scatter.txt"))},
       2},
      {"scatter_entry_only_inside_a_folder",
       {.package = zipOf({{.name = "update/scatter.txt", .contents = scatter()},
                          {.name = "type.txt", .contents = "1\n"},
                          {.name = kScriptEntry, .contents = kScript}})},
       2},
      {"no_type_entry",
       {.package = zipOf(without(packageEntries(), "type.txt"))},
       2},
      {"no_updater_script",
       {.package = zipOf(without(packageEntries(), kScriptEntry))},
       2},
      {"script_asserts_no_device",
       {.package =
            zipOf(packageEntries(scatter(), "1\n", "ui_print(\"hello\");\n"))},
       2},
      {"build_properties_missing",
       {.package = good, .buildProperties = std::nullopt},
       2},
      {"device_table_missing",
       {.package = good, .deviceTable = std::nullopt},
       3},
      {"scratch_folder_missing",
       {.package = good, .scratch = Scratch::Missing},
       3},
      {"scratch_folder_is_a_file",
       {.package = good, .scratch = Scratch::PlainFile},
       3},
      {"scatter_name_taken",
       {.package = good, .blockedNames = {".scatter"}},
       3},
      {"type_name_taken", {.package = good, .blockedNames = {".type"}}, 3},
      {"script_name_taken", {.package = good, .blockedNames = {".script"}}, 4},
      {"scatter_entry_unextractable",
       {.package = zipOf(unextractable(packageEntries(), "scatter.txt"))},
       4},
      {"type_entry_unextractable",
       {.package = zipOf(unextractable(packageEntries(), "type.txt"))},
       4},
      {"script_entry_unextractable",
       {.package = zipOf(unextractable(packageEntries(), kScriptEntry))},
       4},
      {"device_table_of_33_partitions",
       {.package = good, .deviceTable = oversizedDeviceTable()},
       6},
      {"scatter_longer_than_the_partition_list",
       {.package = zipOf(packageEntries(scatter() + longScatterTail()))},
       6},
      {"package_has_one_partition_fewer",
       {.package = zipOf(packageEntries(scatter("", "PRELOADER")))},
       6},
      {"leading_partition_moved",
       {.package = zipOf(packageEntries(scatter("BOOTIMG")))},
       6},
      {"tail_moved_in_strict_check",
       {.package = zipOf(packageEntries(scatter("USRDATA"), "0\n"))},
       7},
      {"device_and_product_differ",
       {.package = good,
        .buildProperties = "ro.product.device=wren\nro.build.product=wren\n"},
       13},
      {"fingerprint_differs_in_strict_check",
       {.package = zipOf(packageEntries(scatter(), "0\n")),
        .buildProperties = "ro.product.device=tern\nro.build.fingerprint="
                           "Example/tern/tern:4.4.2/KOT49H/1:user/dev-keys\n"},
       14},
      {"no_build_fingerprint_in_strict_check",
       {.package = zipOf(packageEntries(scatter(), "0\n")),
        .buildProperties = "ro.product.device=tern\n"},
       15},
  };
  for (const ResultRow &row : rows) {
    SCOPED_TRACE(row.name);
    TestDevice device(row.setup);
    const int descriptorsBefore = openDescriptorCount();

    EXPECT_EQ(device.check(), row.expected);

    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    expectOnlyZipReaderLines(device.output);
    if (row.expected == 0 || row.expected == 16) {
      EXPECT_EQ(device.output, "");
    }
    if (row.setup.scratch == Scratch::Folder) {
      // Only what stood there before, untouched.
      const std::set<std::string> blocked(row.setup.blockedNames.begin(),
                                          row.setup.blockedNames.end());
      EXPECT_EQ(device.scratchNames(), blocked);
      for (const std::string &name : blocked) {
        EXPECT_EQ(readWholeFile(device.scratchFile(name) + "/keep"), "kept\n");
      }
    }
  }
}

TEST(CheckPackage, ASecondRunInTheSameProcessGivesTheSameResult) {
  TestDevice device({.package = zipOf(packageEntries(scatter("USRDATA")))});
  EXPECT_EQ(device.check(), 16);
  EXPECT_EQ(device.check(), 16);
  EXPECT_EQ(device.scratchNames(), std::set<std::string>{});
}

struct TypeRow {
  const char *name;
  std::string typeEntry;
  bool strict;
};

// The package moves its USRDATA start, which only a strict check refuses (7);
// otherwise it is accepted with 16.
TEST(CheckPackage, IsStrictExactlyWhenTheTypeEntryFirstLineReadsZero) {
  const std::vector<TypeRow> rows = {
      {"one", "1\n", false},
      {"two", "2\n", false},
      {"minus_one", "-1\n", false},
      {"no_line_end", "1", false},
      {"text_after_the_number", "3 incremental\n", false},
      {"leading_tab_and_sign", "\t+4\n", false},
      {"only_the_first_line_counts", "1\n0\n", false},
      {"zero", "0\n", true},
      {"double_zero", "00\n", true},
      {"space_and_zero", " 0\n", true},
      {"word", "abc\n", true},
      {"only_a_line_end", "\n", true},
      {"first_line_zero_then_one", "0\n1\n", true},
      {"empty_entry_counts_as_strict", "", true},
      // The first line is read as at most 511 characters.
      {"digit_as_511th_character", std::string(510, ' ') + "1\n", false},
      {"digit_as_512th_character", std::string(511, ' ') + "1\n", true},
  };
  for (const TypeRow &row : rows) {
    SCOPED_TRACE(row.name);
    TestDevice device(
        {.package = zipOf(packageEntries(scatter("USRDATA"), row.typeEntry))});
    EXPECT_EQ(device.check(), row.strict ? 7 : 16);
    EXPECT_EQ(device.scratchNames(), std::set<std::string>{});
  }
}

// Stale files from an earlier run whose contents would change the verdict if
// the new contents were appended to them or written over them in place.
TEST(CheckPackageCleanup, StaleTemporaryFilesAreReplacedAndGoneAfterwards) {
  TestDevice device({.package = zipOf(packageEntries(scatter("USRDATA")))});
  std::string staleScatter;
  for (int i = 0; i < 40; ++i) {
    staleScatter += "STALE" + std::to_string(i) + " 0x0\n";
  }
  device.dir.write("sdcard/.scatter", staleScatter);
  device.dir.write("sdcard/.type", "0\n");
  device.dir.write("sdcard/.script",
                   "assert(getprop(\"ro.product.device\") == \"wren\");\n"
                   "assert(getprop(\"ro.build.product\") == \"wren\");\n");

  EXPECT_EQ(device.check(), 16);
  EXPECT_EQ(device.scratchNames(), std::set<std::string>{});
}

TEST(CheckPackageCleanup, AStaleLinkIsRemovedNotFollowed) {
  TestDevice device({.package = zipOf(packageEntries())});
  ASSERT_EQ(symlink(device.paths.buildProperties.c_str(),
                    device.scratchFile(".scatter").c_str()),
            0);
  ASSERT_EQ(symlink(device.dir.file("system/absent").c_str(),
                    device.scratchFile(".type").c_str()),
            0);

  EXPECT_EQ(device.check(), 0);
  EXPECT_EQ(readWholeFile(device.paths.buildProperties), kBuildProperties);
  EXPECT_FALSE(fileExists(device.dir.file("system/absent")));
  EXPECT_EQ(device.scratchNames(), std::set<std::string>{});
}

struct ReachRow {
  const char *name;
  std::string package;
  CheckResult expected;
  std::set<std::string> untouched; // stale files that the run never reached
};

// A stale file under each name shows which temporary files a run created:
// creation removes the stale one first, so one still there was never
// reached.
TEST(CheckPackageCleanup, CreatesOnlyTheFilesOfTheStepsItReaches) {
  const std::vector<ReachRow> rows = {
      {"no_scatter_entry",
       zipOf(without(packageEntries(), "scatter.txt")),
       2,
       {".scatter", ".type", ".script"}},
      {"no_type_entry",
       zipOf(without(packageEntries(), "type.txt")),
       2,
       {".type", ".script"}},
      {"layout_mismatch",
       zipOf(packageEntries(scatter("BOOTIMG"))),
       6,
       {".script"}},
      {"tail_moved_in_strict_check",
       zipOf(packageEntries(scatter("USRDATA"), "0\n")),
       7,
       {".script"}},
      {"no_updater_script",
       zipOf(without(packageEntries(), kScriptEntry)),
       2,
       {".script"}},
      {"accepted", zipOf(packageEntries()), 0, {}},
  };
  for (const ReachRow &row : rows) {
    SCOPED_TRACE(row.name);
    TestDevice device({.package = row.package});
    for (const char *name : {".scatter", ".type", ".script"}) {
      device.dir.write(std::string("sdcard/") + name, "stale\n");
    }

    EXPECT_EQ(device.check(), row.expected);

    EXPECT_EQ(device.scratchNames(), row.untouched);
    for (const std::string &name : row.untouched) {
      EXPECT_EQ(readWholeFile(device.scratchFile(name)), "stale\n") << name;
    }
  }
}

// Every removal in the scratch folder, in order, with whether the package
// was open at that moment: each file is removed before it is created, and at
// the end the script goes first, then the archive is closed, then the
// scatter and type files go.
TEST(CheckPackageCleanup, ReleasesScriptThenArchiveThenScatterThenType) {
  TestDevice device({.package = zipOf(packageEntries())});
  std::vector<std::pair<std::string, bool>> removals;
  {
    UnlinkHook hook([&](const char *path) {
      const fs::path removed(path);
      if (removed.parent_path() == device.scratchFolder) {
        removals.emplace_back(removed.filename().string(),
                              isOpenInThisProcess(device.packagePath));
      }
    });
    EXPECT_EQ(device.check(), 0);
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {".scatter", true}, {".type", true},     {".script", true},
      {".script", true},  {".scatter", false}, {".type", false},
  };
  EXPECT_EQ(removals, expected);
}

struct RaceRow {
  const char *name;
  const char *plantedName;
  bool targetExists; // the link points at build.prop, or at a missing file
  CheckResult expected;
};

// Another program plants a link under a temporary file's name right after
// the check removed the old file and before it creates the new one. The
// creation must fail instead of following the link: the link's target is
// neither truncated nor created, and the planted link stays (this run did
// not make it).
TEST(CheckPackageSafety, ALinkPlantedBetweenRemovalAndCreationIsNeverFollowed) {
  const std::vector<RaceRow> rows = {
      {"scatter_to_build_properties", ".scatter", true, 3},
      {"type_to_build_properties", ".type", true, 3},
      {"script_to_build_properties", ".script", true, 4},
      {"scatter_to_missing_file", ".scatter", false, 3},
      {"script_to_missing_file", ".script", false, 4},
  };
  for (const RaceRow &row : rows) {
    SCOPED_TRACE(row.name);
    TestDevice device({.package = zipOf(packageEntries())});
    const std::string planted = device.scratchFile(row.plantedName);
    const std::string target = row.targetExists
                                   ? device.paths.buildProperties
                                   : device.dir.file("system/planted");
    bool done = false;
    {
      UnlinkHook hook([&](const char *path) {
        if (!done && planted == path) {
          done = symlink(target.c_str(), path) == 0;
        }
      });
      EXPECT_EQ(device.check(), row.expected);
    }
    ASSERT_TRUE(done);

    if (row.targetExists) {
      EXPECT_EQ(readWholeFile(target), kBuildProperties);
    } else {
      EXPECT_FALSE(fileExists(target));
    }
    struct stat info {};
    ASSERT_EQ(lstat(planted.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(device.scratchNames(), std::set<std::string>{row.plantedName});
  }
}

} // namespace
