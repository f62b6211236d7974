/*
 * On Linux the exit status keeps its low byte, and NamedProcess runs a copy of /bin/sleep.
 */
#include "processes.h"

#include "files.h"

const int minusOneExitCode = 255;

NamedProcess::NamedProcess(const QString &path) : file(path)
{
    if (!copyExecutable("/bin/sleep", path))
        return;
    process.start(path, {"600"});
    process.waitForStarted();
}
