#pragma once

#include "RouterLink.h"

#include <QList>
#include <utility>

namespace kt9::ctl {

// The one place kt9ctl waits: the event loop runs here and nowhere else, so
// waits never nest, until each request waited for has its one outcome. Every
// time limit is the link's; a wait has none of its own.
using Asked = std::pair<RouterLink*, RequestId>;
[[nodiscard]] QList<Outcome> awaitOutcomes(const QList<Asked>& asked);

// Asks `link` and waits for the request's outcome.
[[nodiscard]] Outcome askAndWait(RouterLink& link, const Request& request);

// From here on Ctrl+C and SIGTERM interrupt the links kt9ctl waits for
// (RouterLink::interrupt), and every link waited for later. Must run before
// any port is opened (no thread of ours runs yet).
void takeInterrupts();
[[nodiscard]] bool wasInterrupted();

} // namespace kt9::ctl
