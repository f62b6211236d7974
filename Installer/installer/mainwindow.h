#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <functional>

#include "installer/commandlinehandler.h"

namespace Ui { class MainWindow; }
class CThread;
class FinishedWnd;
class ProgressWnd;

// Moves widget so that it is centred over reference; call it after the
// dialog has fixed its size and before it runs.
void centerOnWidget(QWidget *widget, QWidget *reference);

// The installer's only top-level window: the start page, then the progress
// and finished pages of one installation, or the silent install.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static constexpr QSize fixedWindowSize{678, 549};

    // Refreshes the free-space line and warns when the folder's drive is too
    // small; false then.
    bool updateDiskSpaceInfo();
    // The silent run: installs into the command-line folder, then ends the
    // event loop with 0, or -1 when anything failed (failure() says what).
    void installDirectly();
    // True from the press of Install until the worker has ended.
    bool isInstalling() const;
    // True once an installation has ended with a failure.
    bool installationFailed() const;
    // What failed and why, once a run failed: for the line on the terminal.
    const QString &failureText() const { return installError; }
    const QString &failureCause() const { return installCause; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Seams for tests: the folder dialog and the free-space figure can be
    // answered without a person or a real disk of a given size. Empty
    // functions restore the real dialog and the real query.
    using DirectoryChooser = std::function<QString(QWidget *parent, const QString &caption,
                                                   const QString &startFolder, QFileDialog::Options options)>;
    using FreeSpaceQuery = std::function<qint64(const QString &path)>;
    static void setDirectoryChooser(DirectoryChooser chooser);
    static void setFreeSpaceQuery(FreeSpaceQuery query);

    CommandLineHandler commandLine;

public slots:
    void onProgressDone();
    void onHandleErr(QString e, QString cause = QString());

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_pushButton_close_clicked();
    void on_pushButton_min_clicked();
    void on_pushButton_install_clicked();
    void on_pushButton_choose_path_clicked();
    void on_lineEdit_path_textChanged(QString arg1);
    void on_checkBox_agreements_clicked(bool checked);
    void onAgreementsRequired();
    void on_stackedWidget_currentChanged(int arg1);

private:
    qint64 refreshDiskSpaceLine();
    void warnInsufficientSpace(qint64 availableMB);
    void enableInstallButton(bool agreementAccepted);
    bool acceptInstallFolder();
    bool waitForLauncherToQuit();
    void failSilently(const QString &error, const QString &cause);
    void startInstallWorker();
    void showFinishedPage();
    void showInstallFailure();
    void leaveFinishedPage(bool shoud_start_game);
    void endSilentRun();
    void trackTitleDrag(QEvent *event);
    void focusFirstControl();
    void afterFirstPaint();
    void placeDialog(QWidget *dialog);
    bool isCurrentPage(QWidget *page) const;

    ProgressWnd *progressWnd = nullptr;
    FinishedWnd *finishedWnd = nullptr;
    QPoint dragOrigin;
    Ui::MainWindow *ui;
    QPointer<CThread> installThread;
    // What the worker reported when the installation failed, and its cause;
    // shown once it ends.
    QString installError;
    QString installCause;
    bool diskSpaceChecked = false;
};
