#include "testenv.h"

#include <QDir>
#include <QProcess>

#include <algorithm>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {
bool ownMountNamespace = false;
}

bool posixSystem()
{
    return true;
}

// The installer's folders and registry store follow the variables.
void TestEnvironment::redirectSystemState() {}

void TestEnvironment::restoreSystemState() {}

bool enterPrivateMountNamespace()
{
    ownMountNamespace = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ownMountNamespace;
}

bool privateMounts()
{
    return ownMountNamespace;
}

PrivateTemporaryFolder::PrivateTemporaryFolder()
{
    if (!enterPrivateMountNamespace())
        return;
    char name[] = "/tmp/installer-tests-XXXXXX";
    if (!::mkdtemp(name))
        return;
    backing = name;
    // The project's folders in /tmp are bound into the fresh folder at their
    // own paths, so that the tests still reach the programs they run.
    for (const QByteArray &folder : {QByteArray(SOURCE_DIR), QByteArray(BINARY_DIR)}) {
        if (!folder.startsWith("/tmp/"))
            continue;
        const QByteArray inside = backing + folder.mid(4);
        if (std::any_of(kept.cbegin(), kept.cend(), [&inside](const QByteArray &k) { return inside.startsWith(k + '/'); }))
            continue;
        if (!QDir().mkpath(QString::fromLocal8Bit(inside))
            || ::mount(folder.constData(), inside.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return;
        kept.append(inside);
    }
    // As the machine's /tmp: every user may make entries of their own there.
    bound = ::chmod(name, 01777) == 0 && ::mount(name, "/tmp", nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (bound && ::umount2("/tmp", MNT_DETACH) != 0)
        return; // the folder is still /tmp here: nothing of it is removed
    // The project's folders bound inside go first: the removal below must
    // never reach them.
    for (const QByteArray &inside : qAsConst(kept)) {
        if (::umount2(inside.constData(), MNT_DETACH) != 0)
            return;
    }
    // Names that are not text are beyond the toolkit's own removal.
    if (!backing.isEmpty())
        QProcess::execute("rm", {"-rf", "--one-file-system", "--", QString::fromLocal8Bit(backing)});
}
