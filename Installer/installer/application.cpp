#include "installer/application.h"

#include "installer/appfont.h"
#include "installer/deferredicon.h"
#include "installer/install.h"
#include "installer/keyboard.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QTranslator>

namespace {

void loadStyleSheet(QApplication &app)
{
    QFile css(":/def.css");
    if (!css.open(QIODevice::ReadOnly))
        return;
    app.setStyleSheet(QString::fromUtf8(css.readAll()));
    css.close();
}

const QString ToolkitCatalogue = QStringLiteral("://qtbase_zh_CN.qm");
const QString InstallerCatalogue = QStringLiteral("://zh_CN.qm");

void loadTranslators(QApplication &app, const QStringList &files)
{
    for (const QString &catalogue : files) {
        auto *translator = new QTranslator(&app);
        if (translator->load(catalogue))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

QStringList catalogues()
{
    return {ToolkitCatalogue, InstallerCatalogue};
}

void loadToolkitCatalogue(QApplication &app)
{
    loadTranslators(app, {ToolkitCatalogue});
}

void setApplicationIcon()
{
    QApplication::setWindowIcon(deferredIcon("://app.ico"));
}

void setupApplication(QApplication &app, Skin skin)
{
    QApplication::setApplicationVersion("0.0.1");
    QApplication::setApplicationDisplayName(QString::fromUtf8("维拉云端安装程序"));
    QApplication::setApplicationName("CloudGameVela Installer");
    // The skin's bitmaps come with @2x variants for screens of twice the
    // density. The style sheet's background images pick them by themselves;
    // its "image" properties and the icons go through QIcon, which hands out
    // pixmaps of the screen's density only with this attribute and would
    // otherwise enlarge the 1x bitmap. At scale 1 nothing changes.
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // The installer's texts reach the log in every run; the keyboard's
    // handling only matters where a window is shown.
    loadTranslators(app, {InstallerCatalogue});
    if (skin == Skin::Applied) {
        loadStyleSheet(app);
        supportKeyboard(app);
    }
    addFontSubstitutes();
    QApplication::setFont(QFont("Microsoft Yahei", 9));
    setupLogging();
}
