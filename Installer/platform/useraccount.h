#pragma once

#include <QString>
#include <QVector>

// The users of the machine as the system's databases know them, and the one
// an elevated run acts for.
namespace Platform {

struct UserAccount
{
    quint32 uid = 0;
    quint32 gid = 0; // the primary group
    QString name;
    QString home; // empty when the user cannot be looked up
    QString shell;
    QVector<quint32> groups; // every group the user is in, the primary one included

    bool isKnown() const { return !home.isEmpty(); }
};

// The user an elevated run acts for: the one who asked for it through pkexec
// (PKEXEC_UID) or sudo (SUDO_UID). False when nobody else started the run:
// it then acts for itself. When true, account is that user as the databases
// know them, or not known when they cannot be looked up.
bool invokingAccount(UserAccount &account);

// The id of the user the installer acts for: the invoking user's, else the
// one it runs as.
quint32 invokingUserId();

} // namespace Platform
