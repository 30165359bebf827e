// Why a check ended as it did, in concrete terms ("counts differ: package 24,
// device 25"). The checks fill it only when their caller passes one: the
// phone command never does, so there it costs one null test per failure.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

struct CheckDetail {
  std::string reason; // empty when the check has nothing to add
};

// Sets the reason from a printf format; does nothing without a detail record.
[[gnu::format(printf, 2, 3)]] inline void explain(CheckDetail *detail,
                                                  const char *format, ...) {
  if (detail == nullptr) {
    return;
  }
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  detail->reason.assign(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) {
    std::vsnprintf(detail->reason.data(), detail->reason.size() + 1, format,
                   args);
  }
  va_end(args);
}
