#include "endpoints.hpp"

#include "discord_endpoint.hpp"
#include "window_action.hpp"

namespace host {

// The handlers each endpoint runs once a request has passed the gate. An
// endpoint left empty answers "Not available yet".
Endpoints makeEndpoints(const Startup& startup) {
    (void)startup;
    Endpoints endpoints;
    endpoints.window = windowEndpoint(startup.windows);
    endpoints.discord = discord::discordEndpoint();
    return endpoints;
}

}  // namespace host
