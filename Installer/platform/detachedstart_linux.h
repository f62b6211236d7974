#pragma once

#include <QByteArray>

#include <sys/types.h>
#include <vector>

// Starting a program that outlives the installer: in a session of its own,
// adopted by the system, so that nothing waits for it. What the back ends of
// the platform layer share for that.
namespace Platform {

struct DetachedStart
{
    std::vector<QByteArray> arguments;   // the program's path first
    std::vector<QByteArray> environment; // NAME=VALUE, all the program gets
    QByteArray workingFolder = "/";
    int folder = -1; // handed on as descriptor 3 when not -1

    // The user to become first: ids and groups; not changed when uid is -1.
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    std::vector<gid_t> groups;
};

// Starts what start describes with /dev/null for its standard streams and no
// other descriptor of this process. False when it could not be started, or
// could not become the user, or enter its working folder: nothing runs then,
// and errno says why.
bool startDetached(const DetachedStart &start);

} // namespace Platform
