// Test helpers for files: a private temporary folder removed with all its
// contents, and whole-file reads and writes.
#pragma once

#include <string>
#include <string_view>

class TempDir {
public:
  TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  ~TempDir();

  const std::string &path() const { return path_; }
  // path() + "/" + name
  std::string file(std::string_view name) const;
  // Writes `contents` to path() + "/" + name (creating parent folders) and
  // returns that path.
  std::string write(std::string_view name, std::string_view contents) const;

private:
  std::string path_;
};

std::string readWholeFile(const std::string &path);
bool fileExists(const std::string &path);
