// Values that do not fit their storage, that lack their closing quote, or that
// end with the piece of a line that was read.
#include "IdentityCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr bool kStrict = true;
constexpr bool kLenient = false;

// Lines are read in pieces of at most this many characters.
constexpr std::size_t kPieceLength = 511;

std::string repeated(std::size_t count, char filler) {
  return std::string(count, filler);
}

// Device and product values of 127 characters match, while 128 characters never match, even when
// both sides are equal. Neither side is cut to the length of the other. An over-long device line
// still replaces an earlier device value and still counts toward the two-line scan limit.
TEST(ValueLimitsTest, OverLongDeviceAndProductNeverMatch) {
  // 127 characters is the longest device value the rows show matching.
  const std::string fits = repeated(127, 'd');
  const std::string tooLong = repeated(128, 'd');
  expectResults({
      {"device of 127 characters", deviceLine(fits), buildDevice(fits),
       kLenient, 0},
      {"equal devices of 128 characters", deviceLine(tooLong),
       buildDevice(tooLong), kLenient, 13},
      {"asserted device is not cut to the build value", deviceLine(tooLong),
       buildDevice(fits), kLenient, 13},
      {"build device is not cut to the asserted value", deviceLine(fits),
       buildDevice(tooLong), kLenient, 13},
      {"over-long device replaces an earlier one",
       deviceLine("X") + deviceLine(tooLong), buildDevice("X"), kLenient, 13},
      {"over-long device still ends the scan with a second line",
       deviceLine(tooLong) + deviceLine(tooLong) + productLine("P"),
       buildProduct("P"), kLenient, 13},
      {"over-long devices leave the product to decide",
       deviceLine(tooLong) + productLine("P"),
       buildDevice(tooLong) + buildProduct("P"), kLenient, 0},
      {"product of 128 characters", productLine(repeated(128, 'p')),
       buildProduct(repeated(128, 'p')), kLenient, 13},
  });
}

// Fingerprints of 255 characters match and fingerprints of 256 never do. An over-long asserted
// fingerprint still fills one of the two slots that are read, so a third assertion is not reached.
TEST(ValueLimitsTest, OverLongFingerprintsNeverMatch) {
  const std::string fits = repeated(255, 'f');
  const std::string tooLong = repeated(256, 'f');
  const std::string device = deviceLine("X");
  expectResults({
      {"fingerprint of 255 characters", device + fingerprintLine(fits),
       buildDevice("X") + buildFingerprint(fits), kStrict, 0},
      {"equal fingerprints of 256 characters",
       device + fingerprintLine(tooLong),
       buildDevice("X") + buildFingerprint(tooLong), kStrict, 14},
      {"build fingerprint is not cut to the asserted one",
       device + fingerprintLine(fits),
       buildDevice("X") + buildFingerprint(tooLong), kStrict, 14},
      {"over-long asserted fingerprint, second one matches",
       device + fingerprintLine(tooLong) + fingerprintLine("B"),
       buildDevice("X") + buildFingerprint("B"), kStrict, 0},
      {"over-long asserted fingerprint still takes its slot",
       device + fingerprintLine(tooLong) + fingerprintLine("B") +
           fingerprintLine("C"),
       buildDevice("X") + buildFingerprint("C"), kStrict, 14},
  });
}

// An assertion without a closing quote within its piece is skipped entirely. It does not count
// toward the scan limit and takes no fingerprint slot. The rest of its line is not searched
// either, so a product text earlier on the same line is lost and the script gives 2.
TEST(ValueLimitsTest, AssertionWithoutClosingQuoteIsIgnored) {
  const std::string unclosedDevice =
      "assert(getprop(\"ro.product.device\") == \"X);\n";
  const std::string unclosedFingerprint =
      "assert(file_getprop(\"/system/build.prop\", \"ro.build.fingerprint\") "
      "== \"A);\n";
  // The first piece of this long line ends after "ABCDEFGH"; the closing
  // quote falls into the next piece.
  const std::string cutAssertion =
      repeated(kPieceLength - 48, ' ') + deviceLine("ABCDEFGHIJKLMNOPQRST");
  // Worked numbers: 463 spaces plus the 40 characters up to and including the opening quote plus
  // the 8 letters ABCDEFGH make 511, so IJKL opens the second piece.
  ASSERT_EQ(cutAssertion.find("IJKL"), kPieceLength);
  expectResults({
      {"unclosed device alone", unclosedDevice, buildDevice("X"), kLenient, 2},
      {"unclosed device alone, value up to the newline", unclosedDevice,
       buildDevice("X);"), kLenient, 2},
      {"unclosed device does not count toward the scan",
       unclosedDevice + deviceLine("A") + productLine("P"),
       buildDevice("Z") + buildProduct("P"), kLenient, 0},
      {"unclosed device hides a product text before it",
       "assert(getprop(\"ro.build.product\") == \"P\" || "
       "getprop(\"ro.product.device\") == \"D);\n",
       buildProduct("P"), kLenient, 2},
      {"quote beyond the end of the piece", cutAssertion,
       buildDevice("ABCDEFGH"), kLenient, 2},
      {"unclosed fingerprint alone", deviceLine("X") + unclosedFingerprint,
       buildDevice("X") + buildFingerprint("A);"), kStrict, 2},
      {"unclosed fingerprint takes no slot",
       deviceLine("X") + unclosedFingerprint + fingerprintLine("B") +
           fingerprintLine("C"),
       buildDevice("X") + buildFingerprint("C"), kStrict, 0},
  });
}

TEST(ValueLimitsTest, BuildValueEndsWithThePiece) {
  // The key and the value "X" fill the first piece exactly; "tail" is read
  // as the next piece.
  const std::string key = "ro.product.device=";
  // Worked numbers: 511 - 18 - 1 = 492 '#' characters, followed by the 18-character key, put X at
  // offset 510, the last character of the first piece.
  const std::string cutLine =
      repeated(kPieceLength - key.size() - 1, '#') + key + "Xtail\n";
  ASSERT_EQ(cutLine.find("Xtail"), kPieceLength - 1);
  // The build value ends where the piece ends, so X matches and Xtail does not. The leading '#'
  // characters do not hide the key.
  expectResults({
      {"value cut at the end of the piece", deviceLine("X"), cutLine, kLenient,
       0},
      {"rest of the line is not part of the value", deviceLine("Xtail"),
       cutLine, kLenient, 13},
  });
}

} // namespace
