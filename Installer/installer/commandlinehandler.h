#pragma once

#include <QString>
#include <QStringList>

// The choices a caller can make on the command line.
struct CommandLineHandler
{
    bool hideUi = false;
    bool noShortcuts = false;
    bool noRegisterData = false;
    bool removeUninstaller = false;
    QString targetPath;

    void parse(const QStringList &arguments);

    // The arguments (program path first) with the -d value made absolute
    // against the working folder, for a copy of the installer that starts in
    // another folder. Arguments that do not parse, or carry no -d, come back
    // unchanged. Logs nothing, so it may run before logging is set up.
    static QStringList withAbsoluteTarget(const QStringList &arguments);
    // True when parse() would ask for a silent installation. Logs nothing,
    // so start-up can choose before the application object exists.
    static bool asksForSilentRun(const QStringList &arguments);
    // main()'s arguments as text, decoded as the toolkit decodes them.
    static QStringList argumentsOf(int argc, char *argv[]);
};
