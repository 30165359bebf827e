// One temporary file of a check run, under a fixed name in a folder that other
// programs can write to while this tool runs with high privileges.
#pragma once

#include "common/Owned.h"

#include <string>
#include <utility>

// Owns the file named `path` once create() has made it: the destructor removes
// it then, and only then, so an entry this run did not make is never touched.
class TemporaryFile {
public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;
  ~TemporaryFile();

  // Removes whatever stands under the name (the result is ignored: there may
  // be nothing), then creates a new empty file, write-only, mode 0755. The
  // creation is exclusive and never follows a symbolic link, so an entry
  // planted under the name between the removal and the creation makes it
  // fail instead of being followed or truncated. Returns the descriptor, or
  // an invalid one (errno set) when the creation failed.
  UniqueFd create();

  const char *path() const { return path_.c_str(); }

private:
  std::string path_;
  bool created_ = false;
};
