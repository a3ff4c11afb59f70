#ifndef PELKAFORGE_PLATFORM_FAILURE_H_
#define PELKAFORGE_PLATFORM_FAILURE_H_

#include <array>

// What stops a run, handed up to the driver, which prints it once: every
// layer below the driver returns one instead of ending the process, so that
// whoever called it can put its files in order first.
namespace pelkaforge {

// Why, for the parentheses of a message: the system's text for an errno,
// or the tool's own words.
using Reason = std::array<char, 512>;

// "Unable to <action> file <path> (<reason>)", or, with no path, "Unable to
// <action> file (<reason>)". No action: nothing failed.
struct Failure {
  const char* action = nullptr;  // "stat", "open", "read", "write", "convert"
  const char* path = nullptr;
  Reason reason{};

  explicit operator bool() const { return action != nullptr; }
};

// A system call's failure on path, with the text of errno (taken by the
// caller right after the call).
Failure SystemFailure(const char* action, const char* path, int error);

// A failure to act on path for the printf-style reason.
[[gnu::format(printf, 3, 4)]] Failure Failed(const char* action,
                                             const char* path,
                                             const char* format, ...);

// A file the tool refuses to convert, for the printf-style reason.
[[gnu::format(printf, 2, 3)]] Failure Refusal(const char* path,
                                              const char* format, ...);

}  // namespace pelkaforge

#endif  // PELKAFORGE_PLATFORM_FAILURE_H_
