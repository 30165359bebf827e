// Archives written by real tools (the zip command and Python's zipfile) open
// and extract byte for byte.
#include "StdoutCapture.h"
#include "TempDir.h"
#include "ZipBuilder.h"
#include "common/Owned.h"
#include "zipreader/Extraction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>

namespace {

// Asks the shell whether the command exists; the output is discarded, and system gives zero when
// command -v succeeds.
bool haveCommand(const char *name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1")
                         .c_str()) == 0;
}

// Opens the archive from its path and extracts one entry by name. The capture spans both the open
// and the extraction, so a line printed by either one fails the test.
void expectExtractsTo(const std::string &archivePath, const std::string &name,
                      const std::string &expected, const TempDir &dir) {
  ZipArchive archive;
  StdoutCapture capture;
  // On failure the ASSERT returns from this helper, which skips the extraction for that entry.
  ASSERT_EQ(openZipArchive(archivePath.c_str(), &archive), 0)
      << capture.finish();
  ZipArchiveCloser closer(&archive);
  const ZipEntry *entry = findZipEntry(&archive, name.c_str());
  ASSERT_NE(entry, nullptr) << name;
  const std::string outPath = dir.file("extracted");
  UniqueFd out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  EXPECT_TRUE(extractZipEntryToFd(&archive, entry, out.get()));
  out.reset();
  EXPECT_EQ(capture.finish(), "");
  EXPECT_TRUE(readWholeFile(outPath) == expected) << name;
}

TEST(RealTools, ZipCommandArchives) {
  if (!haveCommand("zip")) {
    GTEST_SKIP() << "the zip command is not installed";
  }
  TempDir dir;
  const std::string text(20000, 'q');
  const std::string random = pseudoRandomBytes(80000, 1);
  dir.write("in/META-INF/com/google/android/updater-script", text);
  dir.write("in/scatter.txt", random);
  dir.write("in/empty", "");
  const std::string archive = dir.file("tool.zip");
  // zip runs inside in/, so entry names are relative to it. The second zip adds standard input to
  // the same archive as an entry named -.
  ASSERT_EQ(
      std::system(("cd " + dir.file("in") + " && zip -q -r -X " + archive +
                   " . && printf streamed | zip -q " + archive + " -")
                      .c_str()),
      0);
  expectExtractsTo(archive, "META-INF/com/google/android/updater-script", text,
                   dir);
  expectExtractsTo(archive, "scatter.txt", random, dir);
  expectExtractsTo(archive, "empty", "", dir);
  // Read from a pipe, so written with a data descriptor after its data.
  expectExtractsTo(archive, "-", "streamed", dir);
}

TEST(RealTools, PythonZipfileArchives) {
  if (!haveCommand("python3")) {
    GTEST_SKIP() << "python3 is not installed";
  }
  TempDir dir;
  const std::string archive = dir.file("python.zip");
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('stored.txt', 'plain text\\n' * 500, "
      "compress_type=zipfile.ZIP_STORED)\n"
      "    z.writestr('type.txt', '1\\n', compress_type=zipfile.ZIP_DEFLATED)\n"
      "    with z.open('streamed.bin', 'w') as f:\n"
      "        f.write(bytes(range(256)) * 300)\n";
  const std::string scriptPath = dir.write("make.py", script);
  ASSERT_EQ(std::system(("python3 " + scriptPath + " " + archive).c_str()), 0);
  // plain and ramp rebuild in C++ exactly what the script wrote: 500 lines of text, and the bytes
  // 0 to 255 repeated 300 times, 76800 bytes in all.
  std::string plain;
  for (int i = 0; i < 500; ++i) {
    plain += "plain text\n";
  }
  std::string ramp;
  for (int i = 0; i < 300; ++i) {
    for (int b = 0; b < 256; ++b) {
      ramp.push_back(static_cast<char>(b));
    }
  }
  expectExtractsTo(archive, "stored.txt", plain, dir);
  expectExtractsTo(archive, "type.txt", "1\n", dir);
  expectExtractsTo(archive, "streamed.bin", ramp, dir);
}

} // namespace
