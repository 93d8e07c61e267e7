#include "endpoints.hpp"

namespace host {

// Window actions and the Discord relay are not wired yet: requests that
// pass the gate get "Not available yet".
Endpoints makeEndpoints(const Startup&) { return {}; }

}  // namespace host
