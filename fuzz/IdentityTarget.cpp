// Updater script and build properties: the input's first two bytes give the
// script's length (little-endian, cut to what follows), the script follows,
// and the rest is the build properties. Both the strict and the lenient
// check run on every input.
#include "FuzzSupport.h"

#include "check/CheckDetail.h"
#include "identity/BuildIdentity.h"

#include <algorithm>
#include <string_view>

namespace {

bool isLenientResult(int result) {
  return result == 0 || result == 2 || result == 13 || result == 15;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fuzz::ScratchFile script("script");
  static const fuzz::ScratchFile properties("buildprop");
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  size_t scriptLength = 0;
  if (input.size() >= 2) {
    scriptLength = static_cast<uint8_t>(input[0]) |
                   static_cast<size_t>(static_cast<uint8_t>(input[1])) << 8;
  }
  const std::string_view rest = input.substr(std::min<size_t>(2, size));
  scriptLength = std::min(scriptLength, rest.size());
  script.write(rest.substr(0, scriptLength));
  properties.write(rest.substr(scriptLength));

  const int lenient =
      checkBuildIdentity(false, script.path(), properties.path());
  const int strict = checkBuildIdentity(true, script.path(), properties.path());
  // Asking for an explanation must not change the verdict.
  CheckDetail detail;
  FUZZ_CHECK(checkBuildIdentity(false, script.path(), properties.path(),
                                &detail) == lenient);
  FUZZ_CHECK(checkBuildIdentity(true, script.path(), properties.path(),
                                &detail) == strict);
  FUZZ_CHECK(isLenientResult(lenient));
  FUZZ_CHECK(isLenientResult(strict) || strict == 14);
  // The strict check only adds conditions: what it accepts, the lenient one
  // accepts too, and a failure of the checks both make is the same failure.
  FUZZ_CHECK(strict != 0 || lenient == 0);
  FUZZ_CHECK(lenient != 2 || strict == 2);
  FUZZ_CHECK(lenient != 13 || strict == 2 || strict == 13 || strict == 14 ||
             strict == 15);
  FUZZ_CHECK(lenient != 15 || strict == 2 || strict == 14 || strict == 15);
  return 0;
}
