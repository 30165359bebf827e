// The package check procedure.
#pragma once

#include "check/CheckDetail.h"
#include "check/CheckResult.h"
#include "check/DevicePaths.h"

// Decides whether the package at `packagePath` may be applied to the device
// described by `paths`: open the package, extract scatter and type entries,
// read both layouts, compare them, extract the updater script and check the
// identity it asserts. Stops at the first failing step and returns its code.
// Prints nothing itself (the zip reader prints its own lines). Every return
// leaves no temporary file of this run behind and all memory given back.
// With a `detail` record, the step that decides the result also says why in
// concrete terms; the phone command passes none.
CheckResult checkPackage(const char *packagePath, const DevicePaths &paths,
                         CheckDetail *detail = nullptr);
