// otacheck-host: checks one update package against many devices saved on a
// workstation, each a folder holding copies of the phone's dumchar_info and
// build.prop, and says for each whether it accepts the package and why not.
// It runs the very same check as the phone command, with a private scratch
// folder per device in place of the SD card.
#include "check/CheckDetail.h"
#include "check/CheckPackage.h"
#include "check/CheckResult.h"
#include "check/DevicePaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kUsageExitStatus = 64; // EX_USAGE

// The names of the files pulled from a phone, inside each device folder.
constexpr const char *kDeviceTableFile = "dumchar_info";
constexpr const char *kBuildPropertiesFile = "build.prop";

struct DeviceVerdict {
  std::string device;
  CheckResult code;
  std::string reason;
};

// A private folder (mode 0700, made by mkdtemp) that stands in for the SD card
// during one check. It is removed with whatever is left in it, also when the
// check fails.
class ScratchFolder {
public:
  ScratchFolder() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
        "/otacheck-host-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  ~ScratchFolder() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  bool made() const { return !path_.empty(); }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

DeviceVerdict checkDevice(const char *packagePath, const std::string &device) {
  DeviceVerdict verdict{device, kFileUnavailable, ""};
  ScratchFolder scratch;
  if (!scratch.made()) {
    verdict.reason =
        std::string("cannot make a scratch folder: ") + std::strerror(errno);
    return verdict;
  }
  const DevicePaths paths =
      devicePathsWith(device + "/" + kDeviceTableFile,
                      device + "/" + kBuildPropertiesFile, scratch.path());
  CheckDetail detail;
  verdict.code = checkPackage(packagePath, paths, &detail);
  verdict.reason = detail.reason;
  return verdict;
}

void printLines(const std::vector<DeviceVerdict> &verdicts) {
  for (const DeviceVerdict &verdict : verdicts) {
    std::printf("%s: %d (%s)%s%s\n", verdict.device.c_str(), verdict.code,
                checkResultMeaning(verdict.code),
                verdict.reason.empty() ? "" : ": ", verdict.reason.c_str());
  }
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += escaped;
      } else {
        out += c; // bytes from 0x80 up pass through as they are
      }
    }
  }
  return out + "\"";
}

void printJson(const std::vector<DeviceVerdict> &verdicts) {
  std::printf("[");
  for (size_t i = 0; i < verdicts.size(); ++i) {
    const DeviceVerdict &verdict = verdicts[i];
    std::printf("%s\n  {\"device\": %s, \"code\": %d, \"meaning\": %s, "
                "\"reason\": %s}",
                i == 0 ? "" : ",", jsonString(verdict.device).c_str(),
                verdict.code,
                jsonString(checkResultMeaning(verdict.code)).c_str(),
                jsonString(verdict.reason).c_str());
  }
  std::printf("\n]\n");
}

int usage() {
  std::fputs(
      "usage: otacheck-host [--json] PACKAGE DEVICE...\n"
      "Checks the update PACKAGE against each DEVICE folder, which holds\n"
      "the files dumchar_info and build.prop copied from a phone.\n"
      "Exit status: 0 when every device accepts the package, else the\n"
      "code of the first device that refuses it.\n",
      stderr);
  return kUsageExitStatus;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  bool json = false;
  if (!arguments.empty() && arguments.front() == "--json") {
    json = true;
    arguments.erase(arguments.begin());
  }
  if (arguments.size() < 2 || arguments.front().starts_with("-")) {
    return usage();
  }
  const std::string package(arguments.front());
  std::vector<DeviceVerdict> verdicts;
  for (size_t i = 1; i < arguments.size(); ++i) {
    verdicts.push_back(checkDevice(package.c_str(), std::string(arguments[i])));
  }

  // The zip reader's own lines, if any, have gone out during the checks.
  std::fflush(stdout);
  if (json) {
    printJson(verdicts);
  } else {
    printLines(verdicts);
  }
  for (const DeviceVerdict &verdict : verdicts) {
    if (!isAccepted(verdict.code)) {
      return verdict.code;
    }
  }
  return 0;
}
