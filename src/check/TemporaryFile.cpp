/*
 * Creates the run's temporary file exclusively and deletes it at destruction only when this object
 * created it.
 */
#include "check/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

TemporaryFile::~TemporaryFile() {
  if (created_) {
    unlink(path_.c_str());
  }
}

UniqueFd TemporaryFile::create() {
  unlink(path_.c_str());
  UniqueFd fd(open(path_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
  // A failed creation clears the flag, so the destructor leaves the name alone.
  created_ = fd.valid();
  return fd;
}
