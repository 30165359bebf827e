// otacheck PACKAGE: decides whether an update package may be applied to this
// device. Prints the result code (no line end) and exits with it.
#include "check/CheckPackage.h"
#include "check/CheckResult.h"
#include "check/DevicePaths.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::printf("%d", kUsageOrEmptyTable);
    return kUsageOrEmptyTable;
  }
  const CheckResult result = checkPackage(argv[1], phoneDevicePaths());
  std::printf("%d", result);
  return result;
}
