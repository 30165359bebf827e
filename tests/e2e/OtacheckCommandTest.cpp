// The real otacheck binary, unchanged, run inside a throwaway device root made
// from the sample device: its exact standard output, its exit status, and what
// it leaves on the SD card.
#include "TempDir.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kExamples = EXAMPLES_DIR;
constexpr const char *kScriptEntry =
    "META-INF/com/google/android/updater-script";

struct CommandOutcome {
  std::string output;
  int status = -1; // the exit status, or -1 when the process did not exit
};

// Runs `arguments` (argv[0] included) with standard output captured and
// standard error left to the test's own.
CommandOutcome run(const std::vector<std::string> &arguments) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
      argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  CommandOutcome outcome;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0 ||
         (got < 0 && errno == EINTR)) {
    if (got > 0) {
      outcome.output.append(buffer, static_cast<size_t>(got));
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  return outcome;
}

// Why these tests cannot run here, or nothing when they can.
std::optional<std::string> reasonToSkip() {
  if (geteuid() != 0) {
    return "the device root needs root (unshare -m, mount and chroot); this "
           "run is not root";
  }
  static const bool namespaceAllowed =
      run({"/usr/bin/unshare", "-m", "/bin/true"}).status == 0;
  if (!namespaceAllowed) {
    return "this machine refuses a private mount namespace (unshare -m)";
  }
  return std::nullopt;
}

std::string exampleFile(const std::string &name) {
  return readWholeFile(kExamples + "/" + name);
}

struct PackageText {
  std::string scatter = exampleFile("package-match/scatter.txt");
  std::string type = exampleFile("package-match/type.txt");
  std::string script =
      exampleFile(std::string("package-match/") + kScriptEntry);
  uint16_t scatterMethod = 8;
};

std::string zipOf(const PackageText &text) {
  return ZipBuilder()
      .add("scatter.txt", text.scatter, text.scatterMethod)
      .add("type.txt", text.type)
      .add(kScriptEntry, text.script, 8)
      .build();
}

// The matching sample with the start of the boot image moved: a leading
// partition, which no package may move.
std::string scatterWithBootImageMoved() {
  std::string text = exampleFile("package-match/scatter.txt");
  const std::string line = "BOOTIMG 0x1dc0000\n";
  const size_t at = text.find(line);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the sample scatter file has no line " << line;
    return text;
  }
  return text.replace(at, line.size(), "BOOTIMG 0x1dd0000\n");
}

// The binary under test: the one built beside these tests, or the one that
// OTACHECK_E2E_BINARY names (a cross-built device binary). The tool itself
// takes no paths from its environment; only this harness does.
std::string binaryUnderTest() {
  const char *other = std::getenv("OTACHECK_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : OTACHECK_BINARY;
}

// What starts the binary inside the device root: nothing for a native one,
// or the user-mode emulator that OTACHECK_E2E_EMULATOR names, as a path seen
// inside the root (the host's /usr is there), for one this kernel cannot
// start itself.
std::vector<std::string> emulatorPrefix() {
  const char *emulator = std::getenv("OTACHECK_E2E_EMULATOR");
  if (emulator == nullptr || *emulator == '\0') {
    return {};
  }
  return {emulator};
}

std::string samplePackage(const char *name) {
  return readWholeFile(std::string(SAMPLE_PACKAGES_DIR) + "/" + name + ".zip");
}

const std::set<std::string> kStaleNames = {".scatter", ".type", ".script"};

struct CommandRow {
  const char *name;
  std::vector<std::string> arguments = {"/sdcard/update.zip"};
  std::optional<std::string> package = {}; // written to /sdcard/update.zip
  std::optional<std::string> deviceTable = exampleFile("device/dumchar_info");
  std::optional<std::string> buildProperties = exampleFile("device/build.prop");
  bool sdcard = true;
  // Stale files of an earlier run under the three temporary names, planted
  // when set, and those of them that the run never reaches (it removes a
  // stale file just before creating its own) and so leaves as they were.
  bool staleFiles = false;
  std::set<std::string> staleKept = {};
  std::string expectedOutput;
  int expectedStatus = 0;
};

class OtacheckCommand : public testing::Test {
protected:
  void SetUp() override {
    if (const std::optional<std::string> reason = reasonToSkip()) {
      GTEST_SKIP() << "skipped: " << *reason;
    }
  }
};

TEST_F(OtacheckCommand, PrintsItsResultWithoutALineEndAndExitsWithIt) {
  const std::vector<CommandRow> rows = {
      {.name = "no_argument",
       .arguments = {},
       .package = samplePackage("package-match"),
       .staleFiles = true,
       .staleKept = kStaleNames,
       .expectedOutput = "1",
       .expectedStatus = 1},
      {.name = "two_arguments",
       .arguments = {"/sdcard/update.zip", "/sdcard/update.zip"},
       .package = samplePackage("package-match"),
       .staleFiles = true,
       .staleKept = kStaleNames,
       .expectedOutput = "1",
       .expectedStatus = 1},
      {.name = "sample_package_matching_exactly",
       .package = samplePackage("package-match"),
       .staleFiles = true,
       .expectedOutput = "0",
       .expectedStatus = 0},
      {.name = "sample_package_moving_usrdata",
       .package = samplePackage("package-moved"),
       .expectedOutput = "16",
       .expectedStatus = 16},
      {.name = "strict_package_matching_exactly",
       .package = zipOf({.type = "0\n"}),
       .expectedOutput = "0",
       .expectedStatus = 0},
      {.name = "empty_device_table",
       .package = zipOf({}),
       .deviceTable = "",
       .expectedOutput = "1",
       .expectedStatus = 1},
      {.name = "missing_package",
       .arguments = {"/sdcard/absent.zip"},
       .package = zipOf({}),
       .expectedOutput = "2",
       .expectedStatus = 2},
      // Not beginning with a local header is refused without a line.
      {.name = "text_file_as_package",
       .package = "This is a text file and no zip archive at all.\n",
       .expectedOutput = "2",
       .expectedStatus = 2},
      {.name = "package_cut_short",
       .package = zipOf({}).substr(0, 100),
       .expectedOutput =
           "zipreader: Could not find end-of-central-directory in Zip\n2",
       .expectedStatus = 2},
      {.name = "empty_file_as_package",
       .package = "",
       .expectedOutput = "zipreader: file is empty\n"
                         "zipreader: Map of '/sdcard/update.zip' failed\n2",
       .expectedStatus = 2},
      {.name = "no_updater_script",
       .package =
           ZipBuilder()
               .add("scatter.txt", exampleFile("package-match/scatter.txt"))
               .add("type.txt", "1\n")
               .build(),
       .expectedOutput = "2",
       .expectedStatus = 2},
      {.name = "missing_build_properties",
       .package = zipOf({}),
       .buildProperties = std::nullopt,
       .expectedOutput = "2",
       .expectedStatus = 2},
      {.name = "missing_device_table",
       .package = zipOf({}),
       .deviceTable = std::nullopt,
       .expectedOutput = "3",
       .expectedStatus = 3},
      {.name = "no_sd_card",
       .arguments = {"/update.zip"},
       .sdcard = false,
       .expectedOutput = "3",
       .expectedStatus = 3},
      {.name = "scatter_entry_with_unsupported_method",
       .package = zipOf({.scatterMethod = 12}),
       .expectedOutput = "zipreader: Unsupported compression type 12 for "
                         "entry 'scatter.txt'\n"
                         "zipreader: Can't extract entry to file.\n4",
       .expectedStatus = 4},
      {.name = "leading_partition_moved",
       .package = zipOf({.scatter = scatterWithBootImageMoved()}),
       .staleFiles = true,
       .staleKept = {".script"},
       .expectedOutput = "6",
       .expectedStatus = 6},
      {.name = "usrdata_moved_in_strict_package",
       .package = zipOf({.scatter = exampleFile("package-moved/scatter.txt"),
                         .type = "0\n"}),
       .staleFiles = true,
       .staleKept = {".script"},
       .expectedOutput = "7",
       .expectedStatus = 7},
      {.name = "package_for_another_device",
       .package = zipOf({}),
       .buildProperties = "ro.product.device=wren\nro.build.product=wren\n",
       .expectedOutput = "13",
       .expectedStatus = 13},
      {.name = "strict_package_for_another_build",
       .package = zipOf({.type = "0\n"}),
       .buildProperties = "ro.product.device=tern\n"
                          "ro.build.fingerprint=Example/tern/tern:4.4.2/KOT49H/"
                          "1400000000:user/release-keys\n",
       .expectedOutput = "14",
       .expectedStatus = 14},
      {.name = "strict_package_on_build_without_fingerprint",
       .package = zipOf({.type = "0\n"}),
       .buildProperties = "ro.product.device=tern\nro.build.product=tern\n",
       .expectedOutput = "15",
       .expectedStatus = 15},
  };
  const std::string binary = binaryUnderTest();
  const std::vector<std::string> emulator = emulatorPrefix();
  for (const CommandRow &row : rows) {
    SCOPED_TRACE(row.name);
    TempDir root;
    fs::copy_file(binary, root.file("otacheck"));
    if (row.deviceTable) {
      root.write("proc/dumchar_info", *row.deviceTable);
    }
    if (row.buildProperties) {
      root.write("system/build.prop", *row.buildProperties);
    }
    std::set<std::string> packageNames;
    if (row.sdcard) {
      fs::create_directory(root.file("sdcard"));
      if (row.package) {
        root.write("sdcard/update.zip", *row.package);
        packageNames.insert("update.zip");
      }
      if (row.staleFiles) {
        for (const std::string &name : kStaleNames) {
          root.write("sdcard/" + name, "stale\n");
        }
      }
    } else {
      root.write("update.zip", samplePackage("package-match"));
    }

    std::vector<std::string> command = {"/bin/bash", DEVICE_ROOT_SCRIPT,
                                        root.path()};
    command.insert(command.end(), emulator.begin(), emulator.end());
    command.push_back("/otacheck");
    command.insert(command.end(), row.arguments.begin(), row.arguments.end());
    const CommandOutcome outcome = run(command);

    EXPECT_EQ(outcome.output, row.expectedOutput);
    EXPECT_EQ(outcome.status, row.expectedStatus);
    if (!row.sdcard) {
      EXPECT_FALSE(fileExists(root.file("sdcard")));
      continue;
    }
    // The package stays, so do the stale files the run never reached, and
    // nothing else is left.
    std::set<std::string> expectedNames = packageNames;
    expectedNames.insert(row.staleKept.begin(), row.staleKept.end());
    std::set<std::string> names;
    for (const fs::directory_entry &entry :
         fs::directory_iterator(root.file("sdcard"))) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, expectedNames);
    for (const std::string &name : row.staleKept) {
      EXPECT_EQ(readWholeFile(root.file("sdcard/" + name)), "stale\n");
    }
  }
}

} // namespace
