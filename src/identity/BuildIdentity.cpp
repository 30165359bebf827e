#include "identity/BuildIdentity.h"

#include "check/CheckDetail.h"
#include "check/CheckResult.h"
#include "common/Owned.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

// Both files are read in pieces of at most 511 characters; a longer line
// simply arrives as several pieces, each scanned as a line of its own.
using Line = std::array<char, 512>;

using DeviceValue = std::array<char, 128>;
using FingerprintValue = std::array<char, 256>;

// The script is not parsed: these exact texts, spaces included, mark the
// assertion lines, and the value starts right after them.
constexpr std::string_view kDeviceAssertion =
    "getprop(\"ro.product.device\") == \"";
constexpr std::string_view kProductAssertion =
    "getprop(\"ro.build.product\") == \"";
constexpr std::string_view kFingerprintAssertion =
    "file_getprop(\"/system/build.prop\", \"ro.build.fingerprint\") == \"";
static_assert(kDeviceAssertion.size() == 33);
static_assert(kProductAssertion.size() == 32);
static_assert(kFingerprintAssertion.size() == 63);

constexpr std::string_view kDeviceKey = "ro.product.device=";
constexpr std::string_view kProductKey = "ro.build.product=";
constexpr std::string_view kFingerprintKey = "ro.build.fingerprint=";
static_assert(kDeviceKey.size() == 18);
static_assert(kProductKey.size() == 17);
static_assert(kFingerprintKey.size() == 21);

// Each scan stops after this many lines of its kind.
constexpr int kLinesPerScan = 2;

// Reads the next piece that holds anything into `line`; false at end of file
// or on a read error. A piece whose first byte is NUL carries no text to
// search and is passed over.
bool nextLine(std::FILE *file, Line &line) {
  while (std::fgets(line.data(), static_cast<int>(line.size()), file) !=
         nullptr) {
    if (line[0] != '\0') {
      return true;
    }
  }
  return false;
}

// Moves back to the start of `file` for a second scan. A stream that cannot
// be rewound (a pipe, say) would go on from where the first scan stopped and
// could meet a later line in place of the first one, so the caller treats a
// failure as a scan that finds nothing.
bool rewindFile(std::FILE *file) { return std::fseek(file, 0, SEEK_SET) == 0; }

// Where the text after `marker` begins in `line`, or null when `line` does
// not hold `marker`. The markers are literals, so their data ends in NUL.
const char *textAfter(const Line &line, std::string_view marker) {
  const char *found = std::strstr(line.data(), marker.data());
  return found == nullptr ? nullptr : found + marker.size();
}

// An asserted value runs up to the next double quote. Without one, the line
// was cut (it was longer than a piece) or is malformed, and the value's end is
// unknown: such a line is not an assertion at all.
std::optional<std::string_view> quotedValue(const char *start) {
  const char *quote = std::strchr(start, '"');
  if (quote == nullptr) {
    return std::nullopt;
  }
  return std::string_view(start, static_cast<std::size_t>(quote - start));
}

// A property value runs up to the first newline, or to the end of the piece
// when the piece has none (last line without a newline, or a long line); any
// spaces and carriage return before the newline stay in it.
std::string_view propertyValue(const char *start) {
  const std::string_view rest(start);
  return rest.substr(0, rest.find('\n'));
}

// Stores `value` with its terminating NUL, replacing what `storage` held. A
// value too long for `storage` is never cut, since two different long values
// could then compare equal: it is stored as empty, and an empty value takes
// part in no match.
void storeValue(std::span<char> storage, std::string_view value) {
  if (storage.size() - 1 < value.size()) {
    storage[0] = '\0';
    return;
  }
  value.copy(storage.data(), value.size());
  storage[value.size()] = '\0';
}

// Two values agree only when both are known (non-empty) and equal.
bool valuesMatch(std::span<const char> first, std::span<const char> second) {
  return first[0] != '\0' && second[0] != '\0' &&
         std::strcmp(first.data(), second.data()) == 0;
}

// A value as a report shows it: quoted, or "none" when it is empty.
std::string shownValue(std::span<const char> value) {
  if (value[0] == '\0') {
    return "none";
  }
  std::string shown(1, '"');
  shown.append(value.data());
  shown.push_back('"');
  return shown;
}

} // namespace

int checkBuildIdentity(bool strict, const char *scriptPath,
                       const char *buildPropertiesPath, CheckDetail *detail) {
  Line line{};
  DeviceValue assertedDevice{};
  DeviceValue assertedProduct{};
  std::array<FingerprintValue, kLinesPerScan> assertedFingerprints{};
  DeviceValue buildDevice{};
  DeviceValue buildProduct{};
  FingerprintValue buildFingerprint{};

  UniqueFile script(std::fopen(scriptPath, "r"));
  if (!script) {
    explain(detail, "cannot open the extracted updater script %s", scriptPath);
    return kFileUnavailable;
  }

  // Device and product lines share one counter; a line holding both texts is
  // a device line.
  int assertionCount = 0;
  while (assertionCount < kLinesPerScan && nextLine(script.get(), line)) {
    if (const char *start = textAfter(line, kDeviceAssertion)) {
      if (const auto value = quotedValue(start)) {
        storeValue(assertedDevice, *value);
        ++assertionCount;
      }
    } else if (const char *start = textAfter(line, kProductAssertion)) {
      if (const auto value = quotedValue(start)) {
        storeValue(assertedProduct, *value);
        ++assertionCount;
      }
    }
  }

  if (strict) {
    int fingerprintCount = 0;
    if (rewindFile(script.get())) {
      while (fingerprintCount < kLinesPerScan && nextLine(script.get(), line)) {
        const char *start = textAfter(line, kFingerprintAssertion);
        if (start == nullptr) {
          continue;
        }
        if (const auto value = quotedValue(start)) {
          storeValue(assertedFingerprints[fingerprintCount], *value);
          ++fingerprintCount;
        }
      }
    }
    if (fingerprintCount == 0) {
      explain(detail, "the updater script asserts no build fingerprint");
      return kSomethingMissing;
    }
  }

  script.reset();
  if (assertionCount == 0) {
    explain(detail, "the updater script asserts neither ro.product.device "
                    "nor ro.build.product");
    return kSomethingMissing;
  }

  UniqueFile build(std::fopen(buildPropertiesPath, "r"));
  if (!build) {
    explain(detail, "cannot open %s", buildPropertiesPath);
    return kSomethingMissing;
  }

  int propertyCount = 0;
  while (propertyCount < kLinesPerScan && nextLine(build.get(), line)) {
    if (const char *start = textAfter(line, kDeviceKey)) {
      storeValue(buildDevice, propertyValue(start));
      ++propertyCount;
    } else if (const char *start = textAfter(line, kProductKey)) {
      storeValue(buildProduct, propertyValue(start));
      ++propertyCount;
    }
  }

  if (strict) {
    // Only the first fingerprint line counts, even when a later one would
    // match.
    const char *start = nullptr;
    if (rewindFile(build.get())) {
      while (start == nullptr && nextLine(build.get(), line)) {
        start = textAfter(line, kFingerprintKey);
      }
    }
    if (start == nullptr) {
      explain(detail, "%s has no ro.build.fingerprint line",
              buildPropertiesPath);
      return kBuildPropertiesIncomplete;
    }
    storeValue(buildFingerprint, propertyValue(start));
    // A second fingerprint the script did not give is empty and so never
    // matches.
    if (!valuesMatch(buildFingerprint, assertedFingerprints[0]) &&
        !valuesMatch(buildFingerprint, assertedFingerprints[1])) {
      explain(detail,
              "device fingerprint \"%s\" matches none asserted: \"%s\"%s%s%s",
              buildFingerprint.data(), assertedFingerprints[0].data(),
              assertedFingerprints[1][0] != '\0' ? ", \"" : "",
              assertedFingerprints[1].data(),
              assertedFingerprints[1][0] != '\0' ? "\"" : "");
      return kFingerprintMismatch;
    }
  }

  build.reset();
  if (propertyCount == 0) {
    explain(detail,
            "%s has neither a ro.product.device nor a ro.build.product line",
            buildPropertiesPath);
    return kBuildPropertiesIncomplete;
  }

  if (!valuesMatch(assertedDevice, buildDevice) &&
      !valuesMatch(assertedProduct, buildProduct)) {
    if (detail != nullptr) {
      explain(detail,
              "the package asserts device %s, product %s; the device has "
              "device %s, product %s",
              shownValue(assertedDevice).c_str(),
              shownValue(assertedProduct).c_str(),
              shownValue(buildDevice).c_str(),
              shownValue(buildProduct).c_str());
    }
    return kIdentityMismatch;
  }
  return kAccepted;
}
