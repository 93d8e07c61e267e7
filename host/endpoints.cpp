#include "endpoints.hpp"

#include "discord_endpoint.hpp"
#include "window_action.hpp"

namespace host {

// The handlers each endpoint runs once a request has passed the gate.
Endpoints makeEndpoints(const Startup& startup) {
    Endpoints endpoints;
    endpoints.window = windowEndpoint(startup.windows);
    endpoints.discord = discord::discordEndpoint();
    return endpoints;
}

}  // namespace host
