#include "processes.h"

#include "files.h"

const int minusOneExitCode = -1;

// A copy of a small Windows program that only waits (support/sleeper.cpp).
NamedProcess::NamedProcess(const QString &path) : file(path)
{
    if (!copyExecutable(SLEEPER_BIN, path))
        return;
    process.start(path, {"600"});
    process.waitForStarted();
}
