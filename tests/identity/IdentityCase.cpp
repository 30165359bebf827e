/*
 * Composes the script and build-property lines used by the identity tests and runs table rows
 * against checkBuildIdentity. Each row gets its own temporary folder holding a .script and a
 * build.prop file. The row's result is checked, along with silence on stdout, an unchanged count
 * of open descriptors and a script file whose contents are left as written.
 */
#include "IdentityCase.h"

#include "StdoutCapture.h"
#include "TempDir.h"
#include "identity/BuildIdentity.h"

#include <filesystem>
#include <gtest/gtest.h>

std::string deviceLine(std::string_view value) {
  return "assert(getprop(\"ro.product.device\") == \"" + std::string(value) +
         "\");\n";
}

std::string productLine(std::string_view value) {
  return "assert(getprop(\"ro.build.product\") == \"" + std::string(value) +
         "\");\n";
}

std::string fingerprintLine(std::string_view value) {
  return "assert(file_getprop(\"/system/build.prop\", "
         "\"ro.build.fingerprint\") == \"" +
         std::string(value) + "\");\n";
}

std::string buildDevice(std::string_view value) {
  return "ro.product.device=" + std::string(value) + "\n";
}

std::string buildProduct(std::string_view value) {
  return "ro.build.product=" + std::string(value) + "\n";
}

std::string buildFingerprint(std::string_view value) {
  return "ro.build.fingerprint=" + std::string(value) + "\n";
}

// Counts the entries of /proc/self/fd. Comparing the counts from before and after a check shows
// whether the check left any descriptor open.
int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

void expectResults(const std::vector<IdentityCase> &cases) {
  for (const IdentityCase &row : cases) {
    SCOPED_TRACE(row.name);
    const TempDir dir;
    // A missing file is given only as a path inside the folder, so the check is handed a path
    // where nothing exists.
    const std::string scriptPath =
        row.script ? dir.write(".script", *row.script) : dir.file(".script");
    const std::string buildPath = row.build
                                      ? dir.write("build.prop", *row.build)
                                      : dir.file("build.prop");

    StdoutCapture capture;
    // Counted after the capture has started, so any descriptor the capture holds appears in both
    // counts.
    const int descriptorsBefore = openDescriptorCount();
    const int result =
        checkBuildIdentity(row.strict, scriptPath.c_str(), buildPath.c_str());
    const int descriptorsAfter = openDescriptorCount();
    const std::string printed = capture.finish();

    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(descriptorsAfter, descriptorsBefore);
    if (row.script) {
      // The script must only be read: its contents must be unchanged after the check.
      EXPECT_EQ(readWholeFile(scriptPath), *row.script);
    }
  }
}
