#ifndef PELKAFORGE_DRIVER_REPORTFAILURE_H_
#define PELKAFORGE_DRIVER_REPORTFAILURE_H_

#include "platform/Failure.h"

namespace pelkaforge {

// The driver's one way to give up: writes the printf-style message to the
// standard error stream and ends the process with status 1. Open streams
// are flushed and closed by the exit; the driver has put its outputs in
// order before.
[[noreturn, gnu::format(printf, 1, 2)]] void ReportFailure(const char* format,
                                                           ...);

// "Unable to <action> file <path> (<reason>)", as the failure says.
[[noreturn]] void ReportFailure(const Failure& failure);

}  // namespace pelkaforge

#endif  // PELKAFORGE_DRIVER_REPORTFAILURE_H_
