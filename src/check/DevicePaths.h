// Every path the check reads or writes. The command always uses
// phoneDevicePaths(); nothing on the command line or in the environment can
// move them. Tests give the procedure paths of their own.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char *kPartitionTablePath = "/proc/dumchar_info";
inline constexpr const char *kBuildPropertiesPath = "/system/build.prop";
inline constexpr const char *kScratchFolder = "/sdcard";

// Names of the temporary files inside the scratch folder.
inline constexpr const char *kScatterFileName = ".scatter";
inline constexpr const char *kTypeFileName = ".type";
inline constexpr const char *kScriptFileName = ".script";

struct DevicePaths {
  std::string partitionTable;
  std::string buildProperties;
  std::string scatterFile;
  std::string typeFile;
  std::string scriptFile;
};

// The device's own paths: "/proc/dumchar_info", "/system/build.prop" and the
// three temporary files under "/sdcard".
DevicePaths phoneDevicePaths();

// The given table and properties, with the temporary files in
// `scratchFolder`.
DevicePaths devicePathsWith(std::string_view partitionTable,
                            std::string_view buildProperties,
                            std::string_view scratchFolder);
