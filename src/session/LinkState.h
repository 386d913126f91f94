#pragma once

#include <QtGlobal>

// Progress of the link to the router: a port has just been opened and the
// router is being looked for, or its configuration has arrived, or neither.
enum TLinkState : qint32 { lsIdle = 0, lsSearching = 1, lsConfigured = 2 };
