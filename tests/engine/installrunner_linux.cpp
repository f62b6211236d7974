/*
 * Raises POSIX signals by name in this process.
 */
#include "installrunner.h"

#include <csignal>

void raiseSignal(const QString &name)
{
    const struct
    {
        const char *name;
        int number;
    } table[] = {{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    // An unknown name raises nothing; with SIGKILL, raise() does not return.
    for (const auto &entry : table) {
        if (name == QLatin1String(entry.name))
            std::raise(entry.number);
    }
}
