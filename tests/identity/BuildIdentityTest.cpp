/*
 * Drives checkBuildIdentity through tables of rows handed to expectResults. Each row gives an
 * updater script text, a build properties text, strict or lenient mode and the expected result.
 * The rows pin down several behaviours: how assertions are found in the script, and that device
 * and product lines are counted together with the scan ending at the second such line. They also
 * fix how build values are read up to the newline, which fingerprint lines take part in the strict
 * check, and which failing check's result is returned when several could fail.
 */
#include "IdentityCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Strict rows also compare fingerprints; lenient rows are decided by device and product alone, as
// LenientCheckIgnoresFingerprints shows.
constexpr bool kStrict = true;
constexpr bool kLenient = false;

// Three fingerprints that differ only in their last number, so a row can tell which asserted or
// build fingerprint line was compared.
const std::string kFingerprintA =
    "acme/phone/phone:4.2.2/JDQ39/1001:user/release-keys";
const std::string kFingerprintB =
    "acme/phone/phone:4.2.2/JDQ39/1002:user/release-keys";
const std::string kFingerprintC =
    "acme/phone/phone:4.2.2/JDQ39/1003:user/release-keys";

// The usual script of a package: the device and product alternatives on two
// lines of one assertion.
std::string deviceOrProduct(const std::string &value) {
  // The two alternatives are one assertion spread over two lines, so the scan meets a device line
  // and then a product line; the row where only the product matches shows that the second line is
  // still read as a product assertion.
  return "assert(getprop(\"ro.product.device\") == \"" + value + "\" ||\n" +
         "       getprop(\"ro.build.product\") == \"" + value + "\");\n";
}

// The asserted device is compared only with ro.product.device and the asserted product only with
// ro.build.product, never crosswise; one match is enough for 0, no match gives 13, and the
// comparison is case-sensitive.
TEST(BuildIdentityTest, DeviceAndProductAreAlternatives) {
  expectResults({
      {"device matches", deviceOrProduct("X"), buildDevice("X"), kLenient, 0},
      {"product matches although the device differs", deviceOrProduct("X"),
       buildDevice("Y") + buildProduct("X"), kLenient, 0},
      {"neither device nor product matches", deviceOrProduct("X"),
       buildDevice("Y") + buildProduct("Z"), kLenient, 13},
      {"asserted product is not compared with the build device",
       productLine("X"), buildDevice("X"), kLenient, 13},
      {"asserted device is not compared with the build product",
       deviceLine("X"), buildProduct("X"), kLenient, 13},
      {"asserted product alone matches the build product", productLine("X"),
       buildDevice("Y") + buildProduct("X"), kLenient, 0},
      {"values are compared exactly", deviceLine("X"), buildDevice("x"),
       kLenient, 13},
  });
}

TEST(BuildIdentityTest, AssertionScanCountsDeviceAndProductLinesTogether) {
  // A single line carrying both texts is taken as a device assertion only: its product value P is
  // never compared, so build product P does not help.
  const std::string both = "assert(getprop(\"ro.product.device\") == \"D\" || "
                           "getprop(\"ro.build.product\") == \"P\");\n";
  // The first two rows show that such a line counts as one line toward the scan limit. The other
  // rows show that a second device-or-product line ends the scan and that a later device value
  // replaces an earlier one. Lines without an assertion, such as ui_print, do not count.
  expectResults({
      {"line holding both texts gives no product", both,
       buildDevice("Z") + buildProduct("P"), kLenient, 13},
      {"line holding both texts counts once", both + productLine("Q"),
       buildDevice("Z") + buildProduct("Q"), kLenient, 0},
      {"two device lines end the scan before a product line",
       deviceLine("A") + deviceLine("B") + productLine("P"),
       buildDevice("A") + buildProduct("P"), kLenient, 13},
      {"second device line replaces the first",
       deviceLine("A") + deviceLine("B"), buildDevice("B"), kLenient, 0},
      {"product line after one device line is read",
       deviceLine("A") + "ui_print(\"checking\");\n" + productLine("P"),
       buildDevice("Z") + buildProduct("P"), kLenient, 0},
  });
}

// Equal empty values still give 13, so an empty asserted device cannot pass on its own and leaves
// the decision to the product line after it.
TEST(BuildIdentityTest, EmptyValuesNeverMatch) {
  expectResults({
      {"empty device on both sides", deviceLine(""), buildDevice(""), kLenient,
       13},
      {"empty product on both sides", productLine(""), buildProduct(""),
       kLenient, 13},
      {"empty asserted device, product decides",
       deviceLine("") + productLine("P"), buildDevice("") + buildProduct("P"),
       kLenient, 0},
  });
}

// Only the exact spelling, with spaces around == and lowercase property names, is recognised. A
// script with no recognised device or product assertion gives 2, even in strict mode when it
// asserts a fingerprint. The property text is found anywhere on a line, even inside an ifelse.
TEST(BuildIdentityTest, AssertionsAreFoundOnlyAsSpelled) {
  expectResults({
      {"no spaces around the equals signs",
       "assert(getprop(\"ro.product.device\")==\"X\");\n", buildDevice("X"),
       kLenient, 2},
      {"property name in capitals",
       "assert(getprop(\"RO.PRODUCT.DEVICE\") == \"X\");\n", buildDevice("X"),
       kLenient, 2},
      {"assertion inside a longer expression",
       "ifelse(getprop(\"ro.product.device\") == \"X\", ui_print(\"ok\"));\n",
       buildDevice("X"), kLenient, 0},
      {"script without assertions", "ui_print(\"hello\");\n", buildDevice("X"),
       kLenient, 2},
      {"script without assertions, strict, with a fingerprint",
       fingerprintLine(kFingerprintA),
       buildDevice("X") + buildFingerprint(kFingerprintA), kStrict, 2},
      {"empty script", "", buildDevice("X"), kLenient, 2},
  });
}

// A build value is taken verbatim from after the '=' to the newline or the end of the file, so
// spaces and a carriage return stay part of it. The key is found even behind a leading '#'.
TEST(BuildIdentityTest, BuildValuesRunToTheNewline) {
  expectResults({
      {"carriage return stays in the build value", deviceLine("X"),
       buildDevice("X\r"), kLenient, 13},
      {"carriage return on both sides", deviceLine("X\r"), buildDevice("X\r"),
       kLenient, 0},
      {"leading space stays in the build value", deviceLine("X"),
       buildDevice(" X"), kLenient, 13},
      {"trailing space stays in the build value", deviceLine("X"),
       buildDevice("X "), kLenient, 13},
      {"last line without a newline", deviceLine("X"),
       "ro.build.id=1\nro.product.device=X", kLenient, 0},
      {"commented-out line still counts", deviceLine("X"),
       "# ro.product.device=X\n", kLenient, 0},
  });
}

// The build properties are scanned by the same rule as the script: a second device-or-product line
// ends the scan, and a later device line replaces an earlier one. A line with both keys yields
// only the device, and a build with neither key gives 15.
TEST(BuildIdentityTest, PropertyScanCountsDeviceAndProductLinesTogether) {
  expectResults({
      {"two device lines end the scan before a product line", productLine("P"),
       buildDevice("A") + buildDevice("B") + buildProduct("P"), kLenient, 13},
      {"second build device replaces the first", deviceLine("B"),
       buildDevice("A") + buildDevice("B"), kLenient, 0},
      {"line holding both keys gives no product", productLine("P"),
       "ro.product.device=D ro.build.product=P\n", kLenient, 13},
      {"build without device or product line", deviceLine("X"),
       "ro.build.id=JDQ39\n", kLenient, 15},
      {"empty build properties", deviceLine("X"), "", kLenient, 15},
  });
}

// In strict mode only the first two asserted fingerprints are compared with the first
// ro.build.fingerprint line of the build. A match with either gives 0 and no match gives 14. A
// build without a fingerprint line gives 15, and a script without a recognised fingerprint
// assertion gives 2. Empty fingerprints never match, and a carriage return stays part of the build
// value.
TEST(BuildIdentityTest, StrictCheckComparesTheFirstBuildFingerprint) {
  // One device line and two fingerprint assertions, filling both of the fingerprint slots the
  // strict check reads.
  const std::string twoFingerprints = deviceLine("X") +
                                      fingerprintLine(kFingerprintA) +
                                      fingerprintLine(kFingerprintB);
  expectResults({
      {"fingerprint matches", deviceLine("X") + fingerprintLine(kFingerprintA),
       buildDevice("X") + buildFingerprint(kFingerprintA), kStrict, 0},
      {"second asserted fingerprint matches", twoFingerprints,
       buildDevice("X") + buildFingerprint(kFingerprintB), kStrict, 0},
      {"build fingerprint matches neither", twoFingerprints,
       buildDevice("X") + buildFingerprint(kFingerprintC), kStrict, 14},
      {"third asserted fingerprint is never read",
       twoFingerprints + fingerprintLine(kFingerprintC),
       buildDevice("X") + buildFingerprint(kFingerprintC), kStrict, 14},
      {"only the first build fingerprint line counts",
       deviceLine("X") + fingerprintLine(kFingerprintA),
       buildDevice("X") + buildFingerprint(kFingerprintC) +
           buildFingerprint(kFingerprintA),
       kStrict, 14},
      {"no fingerprint line in the build", twoFingerprints, buildDevice("X"),
       kStrict, 15},
      {"script asserts no fingerprint", deviceOrProduct("X"),
       buildDevice("X") + buildFingerprint(kFingerprintA), kStrict, 2},
      {"fingerprint assertion without its spaces",
       deviceLine("X") +
           "assert(file_getprop(\"/system/build.prop\",\"ro."
           "build.fingerprint\") == \"" +
           kFingerprintA + "\");\n",
       buildDevice("X") + buildFingerprint(kFingerprintA), kStrict, 2},
      {"carriage return stays in the build fingerprint",
       deviceLine("X") + fingerprintLine(kFingerprintA),
       buildDevice("X") + buildFingerprint(kFingerprintA + "\r"), kStrict, 14},
      {"empty fingerprints on both sides",
       deviceLine("X") + fingerprintLine(""),
       buildDevice("X") + buildFingerprint(""), kStrict, 14},
      {"build fingerprint on the last line without a newline",
       deviceLine("X") + fingerprintLine(kFingerprintA),
       buildDevice("X") + "ro.build.fingerprint=" + kFingerprintA, kStrict, 0},
  });
}

// Each fingerprint scan reads its file again from the top. A fingerprint placed before the device
// lines, or before the line that ends the device scan, is therefore still found.
TEST(BuildIdentityTest, SecondScansStartAgainFromTheTop) {
  expectResults({
      {"fingerprint assertion before the device lines",
       fingerprintLine(kFingerprintA) + deviceLine("X") + deviceLine("X"),
       buildDevice("X") + buildFingerprint(kFingerprintA), kStrict, 0},
      {"build fingerprint before the device line",
       deviceLine("X") + fingerprintLine(kFingerprintA),
       buildFingerprint(kFingerprintA) + buildDevice("X"), kStrict, 0},
  });
}

// Lenient mode neither needs nor compares fingerprints on either side, so only device and product
// decide the result.
TEST(BuildIdentityTest, LenientCheckIgnoresFingerprints) {
  expectResults({
      {"fingerprint mismatch", deviceLine("X") + fingerprintLine(kFingerprintA),
       buildDevice("X") + buildFingerprint(kFingerprintC), kLenient, 0},
      {"build without a fingerprint line",
       deviceLine("X") + fingerprintLine(kFingerprintA), buildDevice("X"),
       kLenient, 0},
      {"script without a fingerprint assertion", deviceLine("X"),
       buildDevice("X") + buildFingerprint(kFingerprintA), kLenient, 0},
      {"identity still decides",
       deviceLine("X") + fingerprintLine(kFingerprintA),
       buildDevice("Y") + buildFingerprint(kFingerprintA), kLenient, 13},
  });
}

// The order of checks read from the rows: a missing script gives 3 even when the build is also
// missing, and a missing build then gives 2. In strict mode the fingerprint check (14 or 15) comes
// next, before the device and product check. The device and product check gives 15 for a build
// with neither line and 13 for a mismatch.
TEST(BuildIdentityTest, FirstFailingCheckDecides) {
  // One device and one fingerprint assertion, which would pass against a build holding device X
  // and the first fingerprint.
  const std::string script = deviceLine("X") + fingerprintLine(kFingerprintA);
  expectResults({
      {"script missing, build missing", std::nullopt, std::nullopt, kStrict, 3},
      {"script missing, lenient", std::nullopt, buildDevice("X"), kLenient, 3},
      {"build missing, strict", script, std::nullopt, kStrict, 2},
      {"build missing, lenient", script, std::nullopt, kLenient, 2},
      {"fingerprint mismatch before missing device lines", script,
       buildFingerprint(kFingerprintC), kStrict, 14},
      {"fingerprint mismatch before identity mismatch", script,
       buildDevice("Y") + buildFingerprint(kFingerprintC), kStrict, 14},
      {"missing build fingerprint before identity mismatch", script,
       buildDevice("Y"), kStrict, 15},
      {"missing device lines after a matching fingerprint", script,
       buildFingerprint(kFingerprintA), kStrict, 15},
      {"identity mismatch after a matching fingerprint", script,
       buildDevice("Y") + buildFingerprint(kFingerprintA), kStrict, 13},
  });
}

} // namespace
