// benchcopy SOURCE DEST LOGFILE
//
// The installer's copy step alone: copies the tree below SOURCE into DEST the
// way the install worker does, with its log lines written to LOGFILE through
// the installer's own logger (one line per file operation, flushed after
// each), and syncs it. Exit code 0 when every file arrived.

#include "installer/install.h"
#include "installer/installhelper.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString folderPath(const char *argument)
{
    QString path = QFile::decodeName(argument);
    return path.endsWith('/') ? path : path + '/';
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    appLogger = initLogger(QFile::decodeName(argv[3]));
    qInstallMessageHandler(messageHandler);
    const bool copied = copyTree(folderPath(argv[1]), folderPath(argv[2])).isEmpty();
    shutdownLogging();
    return copied ? 0 : 1;
}
