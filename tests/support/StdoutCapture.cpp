#include "StdoutCapture.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  char name[] = "/tmp/otacheck-stdout-XXXXXX";
  captureFd_ = mkstemp(name);
  if (captureFd_ < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  unlink(name);
  savedFd_ = dup(STDOUT_FILENO);
  dup2(captureFd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
  if (savedFd_ < 0) {
    return text_;
  }
  std::fflush(stdout);
  dup2(savedFd_, STDOUT_FILENO);
  close(savedFd_);
  savedFd_ = -1;
  lseek(captureFd_, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(captureFd_, buffer, sizeof buffer)) > 0) {
    text_.append(buffer, static_cast<size_t>(got));
  }
  close(captureFd_);
  captureFd_ = -1;
  return text_;
}
