#pragma once

#include "Invocation.h"
#include "PortSession.h"

namespace kt9::ctl {

// apply --wait: waits for the port to appear and a router to answer there,
// then makes the change and checks it as apply does. With --repeat it then
// waits for that router to go (its device vanishes, or it stops answering)
// and for the next one, printing one line per router, until interrupted
// (SIGINT, SIGTERM), when it prints a summary. Returns the exit status of
// the last router.
[[nodiscard]] int runWorkshop(const Invocation& invocation, const Change& change);

} // namespace kt9::ctl
