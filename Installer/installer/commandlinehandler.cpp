#include "installer/commandlinehandler.h"

#include "platform/paths.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QDir>

namespace {

void declareOptions(QCommandLineParser &parser)
{
    parser.addOption({"d", "Point a path for installation", "target"});
    parser.addOption({"u", "Hide ui"});
    parser.addOption({"s", "No shortcuts for desktop"});
    parser.addOption({"r", "No data for register"});
    parser.addOption({"i", "Remove uninstaller"});
}

// The -d value as a folder path: "/" separators, made absolute against the
// working folder (an elevated copy starts elsewhere, and a stored relative
// path means nothing later), ending with "/". An empty value stays empty: it
// names no folder.
QString normalisedTargetPath(QString path)
{
    path.replace('\\', '/');
    if (path.isEmpty())
        return path;
    path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // cleanPath keeps the ".." that climb above the root folder ("/", "C:/"),
    // which leads back to the root folder itself.
    const int rootLength = path.indexOf('/') + 1;
    const QString root = path.left(rootLength);
    QString below = path.mid(rootLength);
    while (below == QLatin1String("..") || below.startsWith(QLatin1String("../")))
        below.remove(0, 3);
    return Paths::asFolderPath(root + below);
}

} // namespace

QStringList CommandLineHandler::withAbsoluteTarget(const QStringList &arguments)
{
    QCommandLineParser parser;
    declareOptions(parser);
    if (arguments.isEmpty() || !parser.parse(arguments) || !parser.isSet("d"))
        return arguments;
    QStringList forwarded = arguments.mid(0, 1);
    for (const char *flag : {"u", "s", "r", "i"}) {
        if (parser.isSet(flag))
            forwarded << QLatin1Char('-') + QLatin1String(flag);
    }
    forwarded << "-d" << normalisedTargetPath(parser.value("d"));
    return forwarded;
}

bool CommandLineHandler::asksForSilentRun(const QStringList &arguments)
{
    QCommandLineParser parser;
    declareOptions(parser);
    return parser.parse(arguments) && parser.isSet("u");
}

QStringList CommandLineHandler::argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void CommandLineHandler::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    declareOptions(parser);

    qDebug() << "cl check" << arguments;
    if (!parser.parse(arguments)) {
        qDebug() << parser.errorText();
        return;
    }

    if (parser.isSet("d"))
        targetPath = normalisedTargetPath(parser.value("d"));
    hideUi = hideUi || parser.isSet("u");
    noShortcuts = noShortcuts || parser.isSet("s");
    noRegisterData = noRegisterData || parser.isSet("r");
    removeUninstaller = removeUninstaller || parser.isSet("i");

    qDebug() << "u" << hideUi << "s" << noShortcuts << "r" << noRegisterData << "i"
             << removeUninstaller << "d" << targetPath;
}
