#pragma once
// The studio host's routes on 127.0.0.1:43182: the page, its icon and the
// page's two local endpoints, behind the Host guard and the request gate.
#include <string>

#include "../common/http/server.hpp"
#include "../common/studio.hpp"
#include "common/constants.hpp"

namespace host {

using constants::kTokenHeader;

// What the two local endpoints do once a request has passed the gate.
struct Endpoints {
    http::Handler window;
    http::Handler discord;
};

struct PageSite {
    std::string pageText;  // the slot with the launch token in place
    std::string token;     // the launch token
    Endpoints endpoints;
};

// The whole request handling: guard, routes, gate.
http::Response route(const PageSite& site, const http::Request& request);

// Whether a request reaches a local endpoint's own handler, which may wait
// on the browser or Discord; everything else is answered at once.
bool reachesEndpoint(const PageSite& site, const http::Request& request);

// Whether a request to a local endpoint may go on: exact POST, exact
// Origin, and the launch token in its header.
bool passesGate(const http::Request& request, const std::string& token);

}  // namespace host
