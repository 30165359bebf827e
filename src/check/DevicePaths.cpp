/*
 * Builds the paths the check uses: the partition table and build properties as given, and the
 * three temporary files joined onto one scratch folder.
 */
#include "check/DevicePaths.h"

DevicePaths phoneDevicePaths() {
  return devicePathsWith(kPartitionTablePath, kBuildPropertiesPath,
                         kScratchFolder);
}

DevicePaths devicePathsWith(std::string_view partitionTable,
                            std::string_view buildProperties,
                            std::string_view scratchFolder) {
  const std::string folder(scratchFolder);
  // The folder is joined with "/" as given, so "/tmp/" gives "/tmp//.scatter".
  return DevicePaths{
      .partitionTable = std::string(partitionTable),
      .buildProperties = std::string(buildProperties),
      .scatterFile = folder + "/" + kScatterFileName,
      .typeFile = folder + "/" + kTypeFileName,
      .scriptFile = folder + "/" + kScriptFileName,
  };
}
