#include "installrunner.h"

#include <windows.h>

// Windows delivers none of these signals: the process ends at once, as when
// another process terminates it.
void raiseSignal(const QString &)
{
    TerminateProcess(GetCurrentProcess(), 1);
}
