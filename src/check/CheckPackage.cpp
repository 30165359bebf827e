#include "check/CheckPackage.h"

#include "check/TemporaryFile.h"
#include "common/Owned.h"
#include "identity/BuildIdentity.h"
#include "layout/DevicePartitions.h"
#include "layout/LayoutComparison.h"
#include "layout/Partition.h"
#include "layout/ScatterFile.h"
#include "zipreader/Extraction.h"
#include "zipreader/ZipArchive.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>

namespace {

constexpr const char *kScatterEntryName = "scatter.txt";
constexpr const char *kTypeEntryName = "type.txt";
constexpr const char *kScriptEntryName =
    "META-INF/com/google/android/updater-script";

// Creates `file` afresh and extracts `entry` into it; 0 on success. The
// descriptor is closed before returning, whatever the outcome.
// `creationFailure` is the code for a file that cannot be created.
CheckResult extractToNewFile(const ZipArchive &archive, const ZipEntry &entry,
                             TemporaryFile &file, CheckResult creationFailure,
                             CheckDetail *detail) {
  UniqueFd fd = file.create();
  if (!fd.valid()) {
    explain(detail, "cannot create %s: %s", file.path(), std::strerror(errno));
    return creationFailure;
  }
  const bool extracted = extractZipEntryToFd(&archive, &entry, fd.get());
  fd.reset();
  if (!extracted) {
    explain(detail, "cannot extract %.*s to %s",
            static_cast<int>(entry.nameLength), entry.nameData, file.path());
    return kExtractionFailed;
  }
  return 0;
}

// Looks up `name`; a missing entry is explained.
const ZipEntry *findEntry(const ZipArchive &archive, const char *name,
                          CheckDetail *detail) {
  const ZipEntry *entry = findZipEntry(&archive, name);
  if (entry == nullptr) {
    explain(detail, "the package has no entry %s", name);
  }
  return entry;
}

// The upgrade type from the first line of the type file, or nothing when the
// file cannot be opened. A type entry without any first line (an empty entry)
// gives 0, the strict type: a package that states no type gets the stricter
// check. The file was made by this run; it is opened without following a link
// all the same, since its folder is writable by others.
std::optional<int> readUpgradeType(const char *path) {
  UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    return std::nullopt;
  }
  UniqueFile stream(fdopen(fd.get(), "r"));
  if (!stream) {
    return std::nullopt;
  }
  fd.release(); // the stream owns it now
  char line[512];
  if (std::fgets(line, sizeof line, stream.get()) == nullptr) {
    return 0;
  }
  return std::atoi(line);
}

} // namespace

CheckResult checkPackage(const char *packagePath, const DevicePaths &paths,
                         CheckDetail *detail) {
  // Declared in the reverse of the order of release, so that every return
  // removes the script file, closes the archive, removes the scatter and type
  // files, then frees the device records and the package records.
  PartitionList packageList{};
  int packageCount = 0;
  PartitionList deviceList{};
  int deviceCount = 0;
  uint64_t deviceTotal = 0;
  TemporaryFile typeFile(paths.typeFile);
  TemporaryFile scatterFile(paths.scatterFile);

  ZipArchive archive;
  if (const int opened = openZipArchive(packagePath, &archive); opened != 0) {
    // The failed open has released everything.
    explain(detail, "cannot open %s as a zip archive%s%s", packagePath,
            opened > 0 ? ": " : "", opened > 0 ? std::strerror(opened) : "");
    return kSomethingMissing;
  }
  ZipArchiveCloser archiveCloser(&archive);
  TemporaryFile scriptFile(paths.scriptFile);

  const ZipEntry *scatterEntry = findEntry(archive, kScatterEntryName, detail);
  if (scatterEntry == nullptr) {
    return kSomethingMissing;
  }
  if (const CheckResult result = extractToNewFile(
          archive, *scatterEntry, scatterFile, kFileUnavailable, detail);
      result != 0) {
    return result;
  }

  const ZipEntry *typeEntry = findEntry(archive, kTypeEntryName, detail);
  if (typeEntry == nullptr) {
    return kSomethingMissing;
  }
  if (const CheckResult result = extractToNewFile(archive, *typeEntry, typeFile,
                                                  kFileUnavailable, detail);
      result != 0) {
    return result;
  }

  const std::optional<int> upgradeType = readUpgradeType(typeFile.path());
  if (!upgradeType) {
    explain(detail, "cannot open %s", typeFile.path());
    return kFileUnavailable;
  }
  const bool strict = *upgradeType == 0;

  if (const int result =
          readDevicePartitions(paths.partitionTable.c_str(), deviceList,
                               deviceCount, deviceTotal, detail);
      result != 0) {
    return result;
  }
  if (const int result = readScatterPartitions(scatterFile.path(), packageList,
                                               packageCount, detail);
      result != 0) {
    return result;
  }
  bool tailDiffers = false;
  if (const int result =
          compareLayouts(deviceList, deviceCount, packageList, packageCount,
                         strict, tailDiffers, detail);
      result != 0) {
    return result;
  }

  const ZipEntry *scriptEntry = findEntry(archive, kScriptEntryName, detail);
  if (scriptEntry == nullptr) {
    return kSomethingMissing;
  }
  // A script file that cannot be created counts as a failed extraction.
  if (const CheckResult result = extractToNewFile(
          archive, *scriptEntry, scriptFile, kExtractionFailed, detail);
      result != 0) {
    return result;
  }
  if (const int result = checkBuildIdentity(
          strict, scriptFile.path(), paths.buildProperties.c_str(), detail);
      result != 0) {
    return result;
  }
  return tailDiffers ? kAcceptedTailMoved : kAccepted;
}
