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
