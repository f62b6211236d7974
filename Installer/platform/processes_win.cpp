#include "platform/processes.h"

#include "platform/handle_win.h"

#include <tlhelp32.h>

namespace Platform {

// The system lists each process under its image's file name, whatever runs
// inside it, so there is no interpreter to look through.
bool runningProcessNames(QStringList &names)
{
    const SystemHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.isValid())
        return false;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    if (!Process32FirstW(snapshot.get(), &entry))
        return false;
    do {
        names << fromWide(entry.szExeFile);
    } while (Process32NextW(snapshot.get(), &entry));
    return true;
}

} // namespace Platform
