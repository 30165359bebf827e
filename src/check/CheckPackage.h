// The package check procedure.
#pragma once

#include "check/CheckResult.h"
#include "check/DevicePaths.h"

// Decides whether the package at `packagePath` may be applied to the device
// described by `paths`: open the package, extract scatter and type entries,
// read both layouts, compare them, extract the updater script and check the
// identity it asserts. Stops at the first failing step and returns its code.
// Prints nothing itself (the zip reader prints its own lines). Every return
// leaves no temporary file of this run behind and all memory given back.
CheckResult checkPackage(const char *packagePath, const DevicePaths &paths);
