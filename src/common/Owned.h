// RAII owners for the process resources the tool holds: a file descriptor and a
// stdio stream. Each closes what it owns when it goes out of scope, so no early
// return can leak one.
#pragma once

#include <cstdio>
#include <unistd.h>
#include <utility>

// Owns one file descriptor; -1 means "none".
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the current descriptor (the result of close is not checked: there
  // is nothing useful to do about it) and takes ownership of `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

private:
  int fd_ = -1;
};

// Owns one stdio stream; null means "none".
class UniqueFile {
public:
  UniqueFile() = default;
  explicit UniqueFile(std::FILE *file) : file_(file) {}
  UniqueFile(const UniqueFile &) = delete;
  UniqueFile &operator=(const UniqueFile &) = delete;
  UniqueFile(UniqueFile &&other) noexcept
      : file_(std::exchange(other.file_, nullptr)) {}
  UniqueFile &operator=(UniqueFile &&other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.file_, nullptr));
    }
    return *this;
  }
  ~UniqueFile() { reset(); }

  std::FILE *get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  void reset(std::FILE *file = nullptr) {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
    file_ = file;
  }

private:
  std::FILE *file_ = nullptr;
};
