#include "installer/application.h"

#include "installer/appfont.h"
#include "installer/deferredicon.h"
#include "installer/install.h"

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

void loadTranslator(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load("://zh_CN.qm"))
        QApplication::installTranslator(translator);
}

} // namespace

void setupApplication(QApplication &app)
{
    QApplication::setApplicationVersion("0.0.1");
    QApplication::setApplicationDisplayName(QString::fromUtf8("维拉云端安装程序"));
    QApplication::setApplicationName("CloudGameVela Installer");
    QApplication::setWindowIcon(deferredIcon("://app.ico"));
    loadStyleSheet(app);
    loadTranslator(app);
    addFontSubstitutes();
    QApplication::setFont(QFont("Microsoft Yahei", 9));
    setupLogging();
}
