/*
 * Windows registry helpers: the uninstall entry as text, and no store to damage.
 */
#include "enginefixture.h"

#include "platform/registrystore.h"

QByteArray registryState()
{
    QVector<Platform::RegistryValue> values;
    const long read = Platform::readRegistryKey(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CloudGameVela"), values);
    // The read result comes first, so a failed read and a key without values give different text.
    QByteArray state = "read " + QByteArray::number(qlonglong(read)) + '\n';
    for (const Platform::RegistryValue &value : qAsConst(values))
        state += value.first.toUtf8() + '=' + value.second.toString().toUtf8() + '\n';
    return state;
}

bool breakRegistryStore()
{
    return false;
}
