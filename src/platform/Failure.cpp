/*
 * Builds Failure values. Failed and Refusal are the printf-style builders: they hand their
 * arguments as a va_list to WithReason, which formats them into the fixed Reason buffer and cuts
 * off text too long for it. Refusal fixes the action as "convert". SystemFailure copies strerror's
 * text for the errno it is given.
 */
#include "platform/Failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pelkaforge {

Failure SystemFailure(const char* action, const char* path, int error) {
  Failure failure{action, path, {}};
  std::snprintf(failure.reason.data(), failure.reason.size(), "%s",
                std::strerror(error));
  return failure;
}

namespace {

Failure WithReason(const char* action, const char* path, const char* format,
                   std::va_list arguments) {
  Failure failure{action, path, {}};
  std::vsnprintf(failure.reason.data(), failure.reason.size(), format,
                 arguments);
  return failure;
}

}  // namespace

Failure Failed(const char* action, const char* path, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const Failure failure = WithReason(action, path, format, arguments);
  va_end(arguments);
  return failure;
}

Failure Refusal(const char* path, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const Failure failure = WithReason("convert", path, format, arguments);
  va_end(arguments);
  return failure;
}

}  // namespace pelkaforge
