#pragma once
// The second half of the run: the browser's launch and supervision.
#include "app.hpp"

namespace host {

// Returns when the run is over; the caller then closes the server.
Status launchAndSupervise(const Startup& startup);

}  // namespace host
