#include "testenv.h"

// Windows has no mount namespaces: the rows that mount are the Linux suites'
// alone, and the temporary folder stays the one TestEnvironment names.

bool enterPrivateMountNamespace()
{
    return false;
}

bool privateMounts()
{
    return false;
}

PrivateTemporaryFolder::PrivateTemporaryFolder() = default;

PrivateTemporaryFolder::~PrivateTemporaryFolder() = default;
