// Captures what the code under test prints on standard output (the zip
// reader's diagnostic lines), flushing stdio on both ends.
#pragma once

#include <string>

class StdoutCapture {
public:
  StdoutCapture();
  StdoutCapture(const StdoutCapture &) = delete;
  StdoutCapture &operator=(const StdoutCapture &) = delete;
  ~StdoutCapture();
  // Stops capturing (once) and returns everything printed meanwhile.
  std::string finish();

private:
  int savedFd_ = -1;
  int captureFd_ = -1;
  std::string text_;
};
