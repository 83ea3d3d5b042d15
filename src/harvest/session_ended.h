#pragma once

namespace harvest {

// A page of the harvest turned out to be the portal's login page: the portal ended the session,
// and the harvest waits for the person to log in again. Not a std::exception, so that no
// failure handler of a chunk takes it for a failed attempt.
struct SessionEnded {};

// The second status line while the harvest waits for the new login.
inline constexpr const char* session_ended_notice =
    "The portal ended the session. Log in again to go on.";
// How many ends of the session one account's harvest takes before it stops.
inline constexpr int session_ends_per_harvest = 3;

}  // namespace harvest
