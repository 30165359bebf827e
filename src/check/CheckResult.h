// The result of one package check: printed and used as the exit status. 0 and
// 16 accept the package; every other value names the first check that failed.
// Codes 8 to 12 are never produced.
#pragma once

using CheckResult = int;

inline constexpr CheckResult kAccepted = 0;
inline constexpr CheckResult kUsageOrEmptyTable = 1;
inline constexpr CheckResult kSomethingMissing = 2;
inline constexpr CheckResult kFileUnavailable = 3;
inline constexpr CheckResult kExtractionFailed = 4;
inline constexpr CheckResult kOutOfMemory = 5;
inline constexpr CheckResult kLayoutMismatch = 6;
inline constexpr CheckResult kTailMovedStrict = 7;
inline constexpr CheckResult kIdentityMismatch = 13;
inline constexpr CheckResult kFingerprintMismatch = 14;
inline constexpr CheckResult kBuildPropertiesIncomplete = 15;
inline constexpr CheckResult kAcceptedTailMoved = 16;

// What a code means, in a few words, for people reading a report.
constexpr const char *checkResultMeaning(CheckResult result) {
  switch (result) {
  case kAccepted:
    return "accepted, layout unchanged";
  case kUsageOrEmptyTable:
    return "usage error or empty device partition table";
  case kSomethingMissing:
    return "something the check needs is missing";
  case kFileUnavailable:
    return "a file cannot be created or opened";
  case kExtractionFailed:
    return "extraction failed";
  case kOutOfMemory:
    return "out of memory";
  case kLayoutMismatch:
    return "partition layout mismatch";
  case kTailMovedStrict:
    return "partition tail changed in a strict check";
  case kIdentityMismatch:
    return "device identity mismatch";
  case kFingerprintMismatch:
    return "build fingerprint mismatch";
  case kBuildPropertiesIncomplete:
    return "build properties incomplete";
  case kAcceptedTailMoved:
    return "accepted, partition tail changed";
  default:
    return "unknown result";
  }
}

// 0 and 16 let the update go ahead.
constexpr bool isAccepted(CheckResult result) {
  return result == kAccepted || result == kAcceptedTailMoved;
}
