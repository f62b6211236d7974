#include "installer/mainwindow.h"
#include "ui_mainwindow.h"

#include "installer/agreementsdlg.h"
#include "installer/application.h"
#include "installer/attention.h"
#include "installer/elevation.h"
#include "installer/finishedwnd.h"
#include "installer/install.h"
#include "installer/linklabel.h"
#include "installer/installhelper.h"
#include "installer/msgbox.h"
#include "installer/progresswnd.h"
#include "platform/childprocess.h"
#include "platform/paths.h"
#include "registerhelper.h"
#include "utilities.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QWindow>


namespace {

const qint64 requiredSpaceMB = 80;
const QString productDisplayName = QStringLiteral("维拉云端");
const QString launcherName = QStringLiteral("CloudGameVela.exe");

MainWindow::DirectoryChooser &directoryChooser()
{
    static MainWindow::DirectoryChooser instance;
    return instance;
}

MainWindow::FreeSpaceQuery &freeSpaceQuery()
{
    static MainWindow::FreeSpaceQuery instance;
    return instance;
}

// An elevated chooser is a root process on the user's display: it only
// chooses, and can neither rename, delete nor make a folder. It opens at the
// nearest folder that exists, not at the working folder that a dialog falls
// back to for a folder still to be made.
QString chooseDirectory(QWidget *parent, const QString &caption, const QString &startFolder)
{
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (isElevated())
        options |= QFileDialog::ReadOnly;
    const QString start = Paths::nearestExistingFolder(startFolder);
    if (directoryChooser())
        return directoryChooser()(parent, caption, start, options);
    return QFileDialog::getExistingDirectory(parent, caption, start, options);
}

// The folder is usually not created yet: the volume that will hold it is the
// one of its nearest existing ancestor. -1 when it cannot be determined.
qint64 volumeBytesAvailable(const QString &path)
{
    const QString folder = path.isEmpty() ? QString() : Paths::nearestExistingFolder(path);
    if (folder.isEmpty())
        return -1;
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

qint64 bytesAvailable(const QString &path)
{
    if (freeSpaceQuery())
        return freeSpaceQuery()(path);
    return volumeBytesAvailable(path);
}

// An interactive choice always ends in the product's own folder.
QString withProductFolder(QString folder)
{
    folder = Paths::asFolderPath(folder.replace("\\", "/"));
    const QString productFolder = QStringLiteral("CloudGameVela/");
    if (!folder.endsWith(productFolder, Qt::CaseInsensitive))
        folder += productFolder;
    return folder;
}

// Started from the install folder, the launcher does not hold on to the
// installer's folder, which is removed once the installer has ended. An
// elevated run on behalf of someone starts it as that user, with that
// user's rights and session, and never as root or administrator in
// their place.
bool startLauncher(const QString &exe, const QString &installDir)
{
    QStringList command = QProcess::splitCommand(Utilities::getQuotedPath(exe, false));
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    const Platform::Result started = Platform::startDetachedForInvokingUser(program, command, installDir);
    if (!started)
        qCritical() << "the launcher is not started" << started.failure();
    return bool(started);
}

// A dialog of the window is shown as part of it: no taskbar entry of its
// own, kept above it by the window manager. The dialogs have no parent
// widget, so that the main window's style rules do not reach them.
void attachToWindow(QWidget *dialog, QWidget *window)
{
    dialog->createWinId();
    window->createWinId();
    if (QWindow *handle = dialog->windowHandle())
        handle->setTransientParent(window->windowHandle());
}

// A path that wraps at its separators when it is longer than a line.
QString wrappableAtSeparators(QString text)
{
    const QChar zeroWidthSpace(0x200B);
    text.replace('/', QString('/') + zeroWidthSpace);
    return text;
}

} // namespace

void centerOnWidget(QWidget *widget, QWidget *reference)
{
    QRect rect = widget->rect();
    rect.moveCenter(reference->rect().center());
    widget->move(reference->mapToGlobal(rect.topLeft()));
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    commandLine.targetPath = RegisterHelper::getInstallLocation();
    ui->setupUi(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(fixedWindowSize);
    // Widget contents margins and text margins are not properties of the form.
    ui->widget_path->setContentsMargins(0, 190, 0, 0);
    ui->lineEdit_path->setTextMargins(9, 0, 0, 0);
    ui->widget_btm->setContentsMargins(40, 15, 45, 50);

    ui->widget_title->installEventFilter(this);
    // Watched until its first paint: see afterFirstPaint.
    ui->widget_bg->installEventFilter(this);
    connect(ui->label_agreements, &LinkLabel::activated, this, &MainWindow::onAgreementsRequired);

    ui->checkBox_agreements->setChecked(true);
    ui->checkBox_qlb->setChecked(true);
    ui->checkBox_shortcuts->setChecked(true);

    ui->lineEdit_path->setReadOnly(true);
    ui->lineEdit_path->setText(commandLine.targetPath);
    ui->lineEdit_path->setContextMenuPolicy(Qt::NoContextMenu);
    // setText fires no change for an empty text; apply the rule regardless.
    enableInstallButton(ui->checkBox_agreements->isChecked());

    refreshDiskSpaceLine();
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::setDirectoryChooser(DirectoryChooser chooser)
{
    directoryChooser() = std::move(chooser);
}

void MainWindow::setFreeSpaceQuery(FreeSpaceQuery query)
{
    freeSpaceQuery() = std::move(query);
}

qint64 MainWindow::refreshDiskSpaceLine()
{
    const qint64 mb = bytesAvailable(ui->lineEdit_path->text()) / 1024 / 1024;
    const qint64 gb = mb / 1024;
    ui->label_disk_storage->setText(tr("Required:%1MB").arg(requiredSpaceMB) + QString(18, ' ')
                                    + tr("Remain:%1GB").arg(gb));
    return mb;
}

bool MainWindow::updateDiskSpaceInfo()
{
    const qint64 mb = refreshDiskSpaceLine();
    if (mb >= requiredSpaceMB)
        return true;
    qDebug() << "updateDiskSpaceInfo:" << ui->lineEdit_path->text() << mb
             << bytesAvailable(ui->lineEdit_path->text());
    warnInsufficientSpace(mb);
    return false;
}

void MainWindow::warnInsufficientSpace(qint64 availableMB)
{
    if (commandLine.hideUi) {
        qCritical() << "not enough disk space" << ui->lineEdit_path->text() << "needs" << requiredSpaceMB
                    << "MB, free" << availableMB << "MB";
        failSilently(tr("Not enough free space for %1").arg(ui->lineEdit_path->text()),
                     QStringLiteral("%1 MB needed, %2 MB free").arg(requiredSpaceMB).arg(availableMB));
        return;
    }
    MsgBox4Setup box;
    placeDialog(&box);
    box.setText(tr("The storage is insufficient, please select again."));
    box.setButtonText(tr("Reselect"), QString());
    box.setButtonVisible(true, false);
    box.exec();
    ui->pushButton_choose_path->animateClick(100);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The free-space warning waits for the window to appear; a silent run
    // never shows it and checks the command-line folder instead.
    if (!diskSpaceChecked) {
        diskSpaceChecked = true;
        focusFirstControl();
        QTimer::singleShot(0, this, &MainWindow::updateDiskSpaceInfo);
    }
}

// The control a user needs first, never a title button: a first Space or
// Return must not minimise or close the window.
void MainWindow::focusFirstControl()
{
    if (!isCurrentPage(ui->page_startup))
        return;
    if (ui->pushButton_install->isEnabled())
        ui->pushButton_install->setFocus(Qt::OtherFocusReason);
    else
        ui->checkBox_agreements->setFocus(Qt::OtherFocusReason);
}

void MainWindow::placeDialog(QWidget *dialog)
{
    centerOnWidget(dialog, this);
    attachToWindow(dialog, this);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ending the event loop now would destroy the running worker thread and
    // remove the installer's folder while files are still being copied.
    if (isCurrentPage(progressWnd)) {
        qDebug() << "trying to close wnd while installing";
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->widget_title)
        trackTitleDrag(event);
    if (watched == ui->widget_bg && event->type() == QEvent::Paint) {
        ui->widget_bg->removeEventFilter(this);
        // Queued: the painted window reaches the screen first.
        QTimer::singleShot(0, this, &MainWindow::afterFirstPaint);
    }
    return QMainWindow::eventFilter(watched, event);
}

// What the window does not need for its first look; before it, the user
// would wait for it.
void MainWindow::afterFirstPaint()
{
    setApplicationIcon();
}

// dragOrigin (0, 0) is the idle state; a press with the left button alone
// starts a drag, the release of any button ends it.
void MainWindow::trackTitleDrag(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() == Qt::LeftButton)
            dragOrigin = mouse->globalPos();
        break;
    }
    case QEvent::MouseButtonRelease:
        dragOrigin = QPoint();
        break;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!dragOrigin.isNull() && mouse->buttons() == Qt::LeftButton) {
            move(pos() + mouse->globalPos() - dragOrigin);
            dragOrigin = mouse->globalPos();
        }
        break;
    }
    default:
        break;
    }
}

void MainWindow::on_pushButton_close_clicked()
{
    if (isCurrentPage(ui->page_startup)) {
        MsgBox4Setup box;
        placeDialog(&box);
        box.setText(productDisplayName + tr(" is not installed, are you sure to quit?"));
        box.setButtonText(tr("Quit"), tr("Cancel"));
        if (box.exec() != 1)
            return;
    }
    // closeEvent refuses while the installation runs.
    close();
}

void MainWindow::on_pushButton_min_clicked()
{
    showMinimized();
}

void MainWindow::on_pushButton_install_clicked()
{
    if (!acceptInstallFolder())
        return;
    if (!waitForLauncherToQuit())
        return;
    if (!progressWnd) {
        progressWnd = new ProgressWnd;
        ui->stackedWidget->addWidget(progressWnd);
    }
    ui->stackedWidget->setCurrentWidget(progressWnd);
    progressWnd->focusProgress();
    startInstallWorker();
}

// The root folder (an earlier installation registered there, a link to it) is
// refused before anything is written.
bool MainWindow::acceptInstallFolder()
{
    const QString folder = ui->lineEdit_path->text();
    const StepFailure refused = destinationRefusal(folder);
    if (refused.isEmpty())
        return true;
    qCritical() << "install folder refused" << folder << refused.cause.reason;
    if (commandLine.hideUi) {
        failSilently(refused.text, refused.cause.toString());
        return false;
    }
    MsgBox4Setup box;
    placeDialog(&box);
    box.setText(tr("The root folder cannot hold the installation, please select another folder."));
    box.setButtonText(tr("Okay"), QString());
    box.exec();
    return false;
}

// False when the user cancelled while the launcher still runs.
bool MainWindow::waitForLauncherToQuit()
{
    int count = Utilities::getRunningAppCount(launcherName);
    while (count != 0) {
        qDebug() << "CloudGameVela.exe" << " is running, instance count" << count;
        if (commandLine.hideUi) {
            qCritical() << "the launcher is running" << launcherName << "instances" << count;
            failSilently(tr("%1 is running").arg(launcherName), tr("close it and try again"));
            return false;
        }
        MsgBox4Setup box;
        placeDialog(&box);
        box.setText(productDisplayName + tr(" is running, please exit and try again."));
        box.setButtonText(tr("Retry"), tr("Cancel"));
        if (box.exec() == 0)
            return false;
        count = Utilities::getRunningAppCount(launcherName);
    }
    return true;
}

void MainWindow::startInstallWorker()
{
    installError.clear();
    installCause.clear();
    const bool shortcutsAllowed = !commandLine.noShortcuts;
    auto *worker = new InstallHelper(ui->lineEdit_path->text(),
                                     shortcutsAllowed && ui->checkBox_shortcuts->isChecked(),
                                     shortcutsAllowed && ui->checkBox_qlb->isChecked(),
                                     !commandLine.noRegisterData, !commandLine.removeUninstaller);
    connect(worker, &QObject::destroyed, this, &MainWindow::onProgressDone);
    connect(worker, &InstallHelper::sigProgress, progressWnd, &ProgressWnd::updatePercentValue);
    connect(worker, &InstallHelper::sigProgressText, progressWnd, &ProgressWnd::updateText);
    connect(worker, &InstallHelper::sigErr, this, &MainWindow::onHandleErr);
    installThread = startOnOwnThread(worker);
}

void MainWindow::on_pushButton_choose_path_clicked()
{
    const QString registered = RegisterHelper::getRegisteredInstallLocation();
    if (!registered.isEmpty()) {
        MsgBox4Setup box;
        placeDialog(&box);
        box.setText(productDisplayName + tr(" is already installed on") + "\n" + box.elidedToLine(registered));
        box.setButtonText(tr("Okay"), QString());
        box.exec();
        return;
    }

    QString startFolder = ui->lineEdit_path->text();
    if (startFolder.isEmpty())
        startFolder = RegisterHelper::getInstallLocation();
    const QString chosen = chooseDirectory(this, tr("Choose a directory"), startFolder);
    if (chosen.isEmpty())
        return;
    ui->lineEdit_path->setText(withProductFolder(chosen));
    updateDiskSpaceInfo();
}

void MainWindow::on_lineEdit_path_textChanged(QString arg1)
{
    Q_UNUSED(arg1)
    enableInstallButton(ui->checkBox_agreements->isChecked());
}

void MainWindow::on_checkBox_agreements_clicked(bool checked)
{
    enableInstallButton(checked);
}

void MainWindow::enableInstallButton(bool agreementAccepted)
{
    ui->pushButton_install->setEnabled(!ui->lineEdit_path->text().isEmpty() && agreementAccepted);
}

void MainWindow::onAgreementsRequired()
{
    AgreementsDlg dialog;
    placeDialog(&dialog);
    dialog.exec();
}

void MainWindow::installDirectly()
{
    qDebug() << "installDirectly";
    // The command-line folder itself, without the product folder.
    ui->lineEdit_path->setText(commandLine.targetPath);
    // Ends the run when its drive is too small: there is nobody to ask.
    if (updateDiskSpaceInfo())
        on_pushButton_install_clicked();
}

void MainWindow::onProgressDone()
{
    if (commandLine.hideUi) {
        endSilentRun();
        return;
    }
    showFinishedPage();
    askForAttention(this);
    if (!installError.isEmpty())
        showInstallFailure();
}

// The worker has logged the failure where it decided on it.
void MainWindow::onHandleErr(QString e, QString cause)
{
    // Acted on once the worker has ended (onProgressDone): ending the run
    // while it still runs would tear down what it is using.
    installError = e;
    installCause = cause;
}

// A silent run that cannot go on: there is nobody to ask.
void MainWindow::failSilently(const QString &error, const QString &cause)
{
    installError = error;
    installCause = cause;
    endSilentRun();
}

// Ends the event loop with the run's exit code; main() then releases what it
// holds and closes the log.
void MainWindow::endSilentRun()
{
    if (installThread) {
        installThread->quit();
        installThread->wait();
    }
    if (installError.isEmpty())
        qDebug() << "++++++++++++++++++++++++++++" << "installed without UI";
    QCoreApplication::exit(installError.isEmpty() ? 0 : -1);
}

void MainWindow::showFinishedPage()
{
    if (!finishedWnd) {
        finishedWnd = new FinishedWnd;
        connect(finishedWnd, &FinishedWnd::sigClose, this, &MainWindow::leaveFinishedPage);
        ui->stackedWidget->addWidget(finishedWnd);
    }
    finishedWnd->setInstalled(installError.isEmpty());
    ui->stackedWidget->setCurrentWidget(finishedWnd);
    finishedWnd->focusFirstChoice();
}

void MainWindow::showInstallFailure()
{
    const QString logFile = logFilePath();
    MsgBox4Setup box;
    placeDialog(&box);
    // The worker's own words first: they often name what the user can mend.
    box.setText(wrappableAtSeparators(installError + "\n" + productDisplayName
                                      + tr(" could not be installed, see the log file:") + "\n"
                                      + QDir::toNativeSeparators(logFile)));
    box.setButtonText(tr("Okay"), QString());
    box.exec();
}

void MainWindow::leaveFinishedPage(bool shoud_start_game)
{
    if (shoud_start_game) {
        const QString exe = ui->lineEdit_path->text() + launcherName;
        qDebug() << "installed, run launcher" << startLauncher(exe, ui->lineEdit_path->text()) << exe;
    }
    close();
}

void MainWindow::on_stackedWidget_currentChanged(int arg1)
{
    Q_UNUSED(arg1)
    QString pageName = "page_startup";
    if (isCurrentPage(progressWnd)) {
        ui->pushButton_close->setEnabled(false);
        pageName = "bg_progress";
    } else if (isCurrentPage(ui->page_startup)) {
    } else if (isCurrentPage(finishedWnd)) {
        pageName = "bg_progress";
        ui->pushButton_close->setEnabled(true);
    } else {
        qCritical();
    }
    // The style sheet selects the background on page_num; re-polish so the
    // change shows at once.
    ui->widget_bg->setProperty("page_num", pageName);
    style()->unpolish(ui->widget_bg);
    style()->polish(ui->widget_bg);
    update();
}

bool MainWindow::isInstalling() const
{
    return isCurrentPage(progressWnd);
}

bool MainWindow::installationFailed() const
{
    return !isInstalling() && !installError.isEmpty();
}

bool MainWindow::isCurrentPage(QWidget *page) const
{
    return page && ui->stackedWidget->currentWidget() == page;
}
