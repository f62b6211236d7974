#include "processes.h"

#include "files.h"

NamedProcess::NamedProcess(const QString &path) : file(path)
{
    if (!copyExecutable("/bin/sleep", path))
        return;
    process.start(path, {"600"});
    process.waitForStarted();
}
