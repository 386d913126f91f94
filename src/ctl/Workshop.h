#pragma once

#include "Invocation.h"
#include "PortSession.h"
#include "WorkshopRecord.h"

namespace kt9::ctl {

// apply --wait: waits for the port to appear and a router to answer there,
// then makes the change and checks it as apply does. The adapter of --port
// is pinned to its identity when it is first seen and followed under
// whatever name the kernel gives it; another adapter is never taken. With
// --repeat it then waits for that router to go (its adapter vanishes, or it
// misses several checks in a row) or for another to answer in its place,
// printing one line per router with the adapter's name and identity, until
// interrupted (SIGINT, SIGTERM), when it prints a summary. Returns the
// worst (highest) exit status of its routers, so that no failure is lost;
// 130 only when the interrupt cut short a router that had answered, with
// nothing sent to it.
// With --record, a row per router goes to `record`.
[[nodiscard]] int runWorkshop(const Invocation& invocation, const Change& change,
                              RecordFile& record);

} // namespace kt9::ctl
