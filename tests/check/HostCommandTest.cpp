// The workstation command run as a program: one package against several
// saved device folders, its report lines, JSON and exit status.
#include "TempDir.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The output holds standard output only, since runHost discards standard error; status is the
// program's exit status, or -1 when the shell or the program did not exit normally, such as when
// killed by a signal.
struct HostRun {
  std::string output;
  int status;
};

// Runs otacheck-host with TMPDIR pointing at `scratchParent`.
HostRun runHost(const std::string &arguments,
                const std::string &scratchParent) {
  // The command goes through the shell as one string: scratchParent and the binary path are
  // single-quoted here, but arguments are pasted as given, so callers quote the paths inside it
  // themselves, as run does.
  const std::string command = "TMPDIR='" + scratchParent + "' '" +
                              OTACHECK_HOST_BINARY + "' " + arguments +
                              " 2>/dev/null";
  // popen starts the command through /bin/sh and gives a stream on its standard output; a failure
  // to start it throws rather than returning an empty run.
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("popen failed");
  }
  std::string output;
  char buffer[4096];
  size_t got = 0;
  // Reading stops when fread returns 0, at end of output, and exactly `got` bytes are appended
  // each time.
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, got);
  }
  // pclose waits for the shell and gives its wait status, which WIFEXITED and WEXITSTATUS decode
  // into the plain exit code the tests compare.
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Only sizes are stored; each start is the sum of the sizes before it, as in package's scatter and
// in the reported device starts.
struct Partition {
  const char *name;
  unsigned long long size;
};

// The layout every package below expects: starts 0, 0x100000, 0x1100000 and
// 0x1200000.
const std::vector<Partition> kLayout = {{"boot", 0x100000},
                                        {"ANDROID", 0x1000000},
                                        {"CACHE", 0x100000},
                                        {"USRDATA", 0x2000000}};

// Writes the header line, then one line per partition: the name padded to ten columns, the size as
// sixteen hex digits, and the same start 0x0, type and map path on every line. {"boot", 0x100000}
// gives boot padded to ten, then 0x0000000000100000 0x0 2 /dev/block/x.
std::string deviceTable(const std::vector<Partition> &partitions) {
  std::string text = "Part_Name\tSize\tStartAddr\tType\tMapTo\n";
  for (const Partition &partition : partitions) {
    char line[128];
    std::snprintf(line, sizeof line, "%-10s 0x%016llx 0x0 2 /dev/block/x\n",
                  partition.name, partition.size);
    text += line;
  }
  return text;
}

// The fingerprint every package script asserts, and the one buildProperties writes unless told
// otherwise.
const std::string kFingerprint = "Example/tern/tern:4.4/K/1:user/release-keys";

// Writes the device and product lines with the same name, so a mismatch report names both as that
// device.
std::string buildProperties(const std::string &device,
                            const std::string &fingerprint = kFingerprint) {
  return "ro.product.device=" + device + "\nro.build.product=" + device +
         "\nro.build.fingerprint=" + fingerprint + "\n";
}

// Writes package-<type>.zip and returns its path, so two calls with the same type rewrite the same
// file. The scatter gets each kLayout partition at its running start: boot 0x0, ANDROID 0x100000,
// CACHE 0x1100000, USRDATA 0x1200000. The tests use type "1", under which a moved USRDATA is
// accepted with 16, and type "0", under which it is refused with 7.
std::string package(const TempDir &dir, const char *type) {
  std::string scatter;
  unsigned long long start = 0;
  for (const Partition &partition : kLayout) {
    char line[64];
    std::snprintf(line, sizeof line, "%s 0x%llx\n{\n}\n", partition.name,
                  start);
    scatter += line;
    start += partition.size;
  }
  // The script asserts a device name but no product, which is why the identity report says
  // "product none".
  const std::string script =
      "assert(getprop(\"ro.product.device\") == \"tern\");\n"
      "assert(file_getprop(\"/system/build.prop\", \"ro.build.fingerprint\") "
      "== \"" +
      kFingerprint + "\");\n";
  return dir.write(
      std::string("package-") + type + ".zip",
      ZipBuilder()
          .add("scatter.txt", scatter)
          .add("type.txt", type)
          .add("META-INF/com/google/android/updater-script", script, 8)
          .build());
}

// Each test gets a fresh TempDir holding seven device folders, each named after the case it sets
// up, and an empty scratch folder.
class HostCommand : public testing::Test {
protected:
  void SetUp() override {
    // moved grows CACHE (index 2) from 0x100000 to 0x200000, so USRDATA starts at
    // 0x100000+0x1000000+0x200000 = 0x1300000 against the package's 0x1200000.
    std::vector<Partition> moved = kLayout;
    moved[2].size = 0x200000; // USRDATA starts later
    // Growing boot to 0x200000 shifts ANDROID's start, reported as partition 1 because the count
    // starts at 0.
    std::vector<Partition> repartitioned = kLayout;
    repartitioned[0].size = 0x200000;
    // A fifth partition makes the counts differ: package 4, device 5.
    std::vector<Partition> extra = kLayout;
    extra.push_back({"FAT", 0x100000});
    device("same", deviceTable(kLayout), buildProperties("tern"));
    device("moved", deviceTable(moved), buildProperties("tern"));
    device("repartitioned", deviceTable(repartitioned),
           buildProperties("tern"));
    device("extra", deviceTable(extra), buildProperties("tern"));
    device("heron", deviceTable(kLayout), buildProperties("heron"));
    // Neither a device nor a product line, which gives code 15.
    device("nameless", deviceTable(kLayout), "ro.build.version.sdk=19\n");
    // Same device, another fingerprint, refused with 14 by the strict package.
    device("otherbuild", deviceTable(kLayout),
           buildProperties("tern", "Example/tern/tern:4.4/K/2:user/dev"));
    // The scratch folder must exist before any run, as it becomes TMPDIR; expectNoScratchLeft then
    // checks that the runs emptied it.
    std::filesystem::create_directories(dir_.file("scratch"));
  }

  void device(const std::string &name, const std::string &table,
              const std::string &properties) {
    dir_.write(name + "/dumchar_info", table);
    dir_.write(name + "/build.prop", properties);
  }

  // Each path is single-quoted for the shell, while flags are passed unquoted so "--json" arrives
  // as its own word; a name that was never written, such as "absent", gives a folder path that
  // does not exist.
  HostRun run(const std::string &flags, const std::string &packagePath,
              const std::vector<std::string> &devices) {
    std::string arguments = flags + " '" + packagePath + "'";
    for (const std::string &name : devices) {
      arguments += " '" + dir_.file(name) + "'";
    }
    return runHost(arguments, dir_.file("scratch"));
  }

  // No scratch folder of any device is left behind.
  void expectNoScratchLeft() {
    EXPECT_TRUE(std::filesystem::is_empty(dir_.file("scratch")));
  }

  TempDir dir_;
};

// Lines follow argument order, each as "<folder>: <code> (<meaning>)", then ": <reason>" only when
// there is one.
TEST_F(HostCommand, ReportsEveryDeviceWithItsReason) {
  const std::string d = dir_.path() + "/";
  HostRun loose = run("", package(dir_, "1"),
                      {"same", "moved", "repartitioned", "extra", "heron",
                       "nameless", "absent"});
  EXPECT_EQ(loose.output,
            d + "same: 0 (accepted, layout unchanged)\n" + d +
                "moved: 16 (accepted, partition tail changed): tolerated "
                "partitions moved: USRDATA (0x1300000 on the device, "
                "0x1200000 in the package)\n" +
                d +
                "repartitioned: 6 (partition layout mismatch): partition 1 "
                "(ANDROID) starts at 0x100000 in the package, 0x200000 on "
                "the device\n" +
                d +
                "extra: 6 (partition layout mismatch): counts differ: "
                "package 4, device 5\n" +
                d +
                "heron: 13 (device identity mismatch): the package asserts "
                "device \"tern\", product none; the device has device "
                "\"heron\", product \"heron\"\n" +
                d + "nameless: 15 (build properties incomplete): " + d +
                "nameless/build.prop has neither a ro.product.device nor a "
                "ro.build.product line\n" +
                d +
                "absent: 3 (a file cannot be created or opened): cannot open "
                "the partition table " +
                d + "absent/dumchar_info\n");
  // moved reports 16 but counts as accepted, so repartitioned's 6 decides the status before 13, 15
  // or 3.
  EXPECT_EQ(loose.status, 6); // the first device that refuses
  expectNoScratchLeft();

  // Under the strict type "0" the same moved device is refused with 7, and the status is 7 because
  // moved comes before otherbuild's 14.
  HostRun strict = run("", package(dir_, "0"), {"same", "moved", "otherbuild"});
  EXPECT_EQ(strict.output,
            d + "same: 0 (accepted, layout unchanged)\n" + d +
                "moved: 7 (partition tail changed in a strict check): "
                "tolerated partitions moved: USRDATA (0x1300000 on the "
                "device, 0x1200000 in the package)\n" +
                d +
                "otherbuild: 14 (build fingerprint mismatch): device "
                "fingerprint \"Example/tern/tern:4.4/K/2:user/dev\" matches "
                "none asserted: \"" +
                kFingerprint + "\"\n");
  EXPECT_EQ(strict.status, 7);
  expectNoScratchLeft();
}

TEST_F(HostCommand, ExitStatusIsZeroOnlyWhenEveryDeviceAccepts) {
  const std::string loose = package(dir_, "1");
  // 16 is an acceptance, so both devices accepting gives 0.
  EXPECT_EQ(run("", loose, {"same", "moved"}).status, 0);
  // heron's 13 comes before repartitioned's 6 in argument order and so decides the status.
  EXPECT_EQ(run("", loose, {"same", "heron", "repartitioned"}).status, 13);
  // A package that cannot be read gives 2 for each device.
  EXPECT_EQ(run("", dir_.file("no-such.zip"), {"same"}).status, 2);
  const std::string notZip = dir_.write("text.zip", "not a zip archive\n");
  const HostRun refused = run("", notZip, {"same"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, dir_.path() +
                                "/same: 2 (something the check needs is "
                                "missing): cannot open " +
                                notZip + " as a zip archive\n");
  expectNoScratchLeft();
}

// --json prints an array with one object per device in argument order, an empty reason when there
// is none, and quotes inside a reason escaped as \"; the exit status is decided as without the
// flag.
TEST_F(HostCommand, JsonDocument) {
  const HostRun json = run("--json", package(dir_, "1"), {"same", "heron"});
  EXPECT_EQ(json.status, 13);
  const std::string d = dir_.path() + "/";
  EXPECT_EQ(json.output,
            "[\n  {\"device\": \"" + d +
                "same\", \"code\": 0, \"meaning\": \"accepted, layout "
                "unchanged\", \"reason\": \"\"},\n  {\"device\": \"" +
                d +
                "heron\", \"code\": 13, \"meaning\": \"device identity "
                "mismatch\", \"reason\": \"the package asserts device "
                "\\\"tern\\\", product none; the device has device "
                "\\\"heron\\\", product \\\"heron\\\"\"}\n]\n");
  expectNoScratchLeft();
}

// The reader keeps one of the two "a" entries and warns on standard output first; the package has
// no scatter.txt, so the device gets 2.
TEST_F(HostCommand, ZipReaderLinesComeBeforeTheReport) {
  ZipLayout layout;
  std::string bytes = ZipBuilder().add("a", "x").add("a", "y").build(&layout);
  const std::string duplicate = dir_.write("duplicate.zip", bytes);
  const HostRun run1 = run("", duplicate, {"same"});
  EXPECT_EQ(run1.output, "zipreader: WARNING: duplicate entry 'a' in Zip\n" +
                             dir_.path() +
                             "/same: 2 (something the check needs is "
                             "missing): the package has no entry "
                             "scatter.txt\n");
}

// Each of these lacks a package and at least one device folder, or carries an unknown flag.
TEST_F(HostCommand, BadUsageExits64WithoutOutput) {
  for (const std::string &arguments :
       {std::string(""), std::string("--json"), std::string("package.zip"),
        std::string("--json package.zip"), std::string("--yaml p.zip d")}) {
    // runHost is called directly, so these arguments reach the shell unquoted.
    const HostRun usage = runHost(arguments, dir_.file("scratch"));
    EXPECT_EQ(usage.status, 64) << arguments;
    EXPECT_EQ(usage.output, "") << arguments; // the usage text is on stderr
  }
}

} // namespace
