// Rows for the build identity tests: a script and a build properties file
// (either may be missing), the kind of check, and the result it must give.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct IdentityCase {
  const char *name;
  std::optional<std::string> script; // nullopt: the file does not exist
  std::optional<std::string> build;  // nullopt: the file does not exist
  bool strict;
  int expected;
};

// Updater script lines, spelled as a real script asserts them.
std::string deviceLine(std::string_view value);
std::string productLine(std::string_view value);
std::string fingerprintLine(std::string_view value);

// Build property lines: "key=value\n".
std::string buildDevice(std::string_view value);
std::string buildProduct(std::string_view value);
std::string buildFingerprint(std::string_view value);

// Writes each row's files into a fresh folder, runs the check and expects the
// row's result, nothing printed and no descriptor left open.
void expectResults(const std::vector<IdentityCase> &cases);

// How many descriptors this process has open.
int openDescriptorCount();
