#pragma once

#include <QString>

#include <functional>

// Requests from outside to end the process (SIGTERM, SIGINT, SIGHUP on this
// system). Caught, they let a running installation stop at a point where it
// can take itself back instead of dying half-way.
namespace Platform {

// Catches the requests from now on; onRequest runs on the calling thread's
// event loop with the request's signal number. Call once.
void catchEndRequests(const std::function<void(int signal)> &onRequest);
// The signal number of the request that has arrived, or 0. Any thread.
int pendingEndRequest();
// Ends the process by signal, as if it had never been caught.
void endBySignal(int signal);
// "SIGTERM" and so on.
QString signalName(int signal);

} // namespace Platform
