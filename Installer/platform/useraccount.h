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

// For its lifetime, the calling thread meets the file system as account
// does: every permission check sees that user, their primary group and their
// groups, and none of root's rights over files (to pass permissions, to
// change owners) applies; what the thread creates belongs to that user. The
// process's other threads keep their own identity, and the thread gets back
// the one it had when this ends. Made and ended on the same thread.
class ActingAs
{
public:
    explicit ActingAs(const UserAccount &account);
    ~ActingAs();
    ActingAs(const ActingAs &) = delete;
    ActingAs &operator=(const ActingAs &) = delete;

    // Whether the thread acts as the account; when not, nothing changed.
    bool isActing() const { return acting; }
    // Why the thread could not take the account's identity.
    QString failure() const { return reason; }

private:
    bool take(const UserAccount &account);
    bool putBack();

    bool acting = false;
    QString reason;
    quint32 previousUid = 0;
    quint32 previousGid = 0;
    QVector<quint32> previousGroups;
};

} // namespace Platform
