#include "platform/useraccount.h"

// Windows elevates a program as the same user who started it (the consent
// prompt asks that user, or an administrator's password for that user's
// session), and the elevated run keeps that user's profile, desktop and
// menus. So an elevated run never acts for anyone but itself.

namespace Platform {

ActingAs::ActingAs(const UserAccount &account)
{
    acting = take(account);
}

ActingAs::~ActingAs()
{
    if (acting)
        putBack();
}

// The thread already meets the file system as the user it runs for.
bool ActingAs::take(const UserAccount &)
{
    return true;
}

bool ActingAs::putBack()
{
    return true;
}

bool invokingAccount(UserAccount &account)
{
    account = UserAccount();
    return false;
}

// Windows names users by security identifiers, not numbers: 0 stands for the
// user the installer runs as, whose token the system checks anyway.
quint32 invokingUserId()
{
    return 0;
}

} // namespace Platform
