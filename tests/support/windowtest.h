#pragma once

// Helpers for the tests of the installer's windows; only tests that link the
// windows (installer_add_gui_test) include this.

#include "installer/agreementsdlg.h"
#include "installer/application.h"
#include "installer/finishedwnd.h"
#include "installer/mainwindow.h"
#include "installer/msgbox.h"
#include "installer/progresswnd.h"
#include "testenv.h"

#include <QApplication>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// Installs the compiled-in Chinese catalogues (the toolkit's and the
// installer's) for the life of the object, as the installer does at start-up.
class CatalogueScope
{
public:
    CatalogueScope()
    {
        for (const QString &catalogue : catalogues()) {
            translators.emplace_back(new QTranslator);
            loaded = translators.back()->load(catalogue)
                     && QCoreApplication::installTranslator(translators.back().get()) && loaded;
        }
    }
    ~CatalogueScope()
    {
        for (const auto &translator : translators)
            QCoreApplication::removeTranslator(translator.get());
    }
    bool isLoaded() const { return loaded; }

private:
    std::vector<std::unique_ptr<QTranslator>> translators;
    bool loaded = true;
};

// A new top-level window of the named class: MainWindow, ProgressWnd,
// FinishedWnd, MsgBox or AgreementsDlg.
inline QWidget *createWindow(const QString &className)
{
    if (className == "MainWindow")
        return new MainWindow;
    if (className == "ProgressWnd")
        return new ProgressWnd;
    if (className == "FinishedWnd")
        return new FinishedWnd;
    if (className == "MsgBox")
        return new MsgBox;
    Q_ASSERT(className == "AgreementsDlg");
    return new AgreementsDlg;
}

// Shows window and makes it the active one, as a window manager does with a
// new window; false when it does not become active.
inline bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Runs action on the next modal dialog once it is up, from inside its
// exec(), the way a person answers it.
inline void whenModalShown(std::function<void(QWidget *dialog)> action)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, action]() {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
}

