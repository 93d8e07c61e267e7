#pragma once
// Why the studio port cannot be had, and what the user is told about it.
// Both programs meet the port first: the launcher tests it, the studio host
// binds it as its single-instance check.
#include <string>
#include <string_view>

namespace studio {

enum class PortUse {
    studio,        // a studio host answers there: Kinovent is running
    otherProgram,  // held by something else
    refused,       // nothing holds it, but the system does not let us have it
};

// Looks at the port after a failed bind: who answers there, if anyone.
// Takes at most about two seconds.
PortUse studioPortUse();

// The message for a port that could not be had. `studioRunning` is the
// program's own text for a studio that is already running.
std::string portMessage(PortUse use, std::string_view studioRunning);

}  // namespace studio
