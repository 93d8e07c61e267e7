#pragma once
// The handlers behind the gate of /native/window and /native/discord.
#include "app.hpp"

namespace host {

Endpoints makeEndpoints(const Startup& startup);

}  // namespace host
