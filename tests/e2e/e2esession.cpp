/*
 * Runs the end-to-end tests' X world and the installer inside it. XDisplay starts Xvfb, a
 * compositor, optional X resources and an optional taskbar with openbox. Every query or action it
 * offers runs an X tool such as xdotool, xprop or import through runTool, with DISPLAY set to the
 * server's number. InstallerRun starts the installer from a package folder on that display and
 * polls its visible windows by process id. E2EFixture builds the environment, the display and the
 * package, in that order; Layout parses the probe program's output into rectangles; looksAlike
 * compares pixels.
 */
#include "e2esession.h"

#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

namespace {

// Output is read only once the tool has finished; a tool still running after a minute is killed,
// and whatever it had written is still returned.
QByteArray runTool(const QString &display, const QString &program, const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
    }
    return tool.readAllStandardOutput();
}

// A resource file that sets the X font resolution, as a desktop's display
// settings do; written into the test's temporary folder.
QString writeResources(int dpi)
{
    // On failure the path is empty, so xrdb gets an empty argument, the query check below fails,
    // and the display is cleared.
    const QString path = QDir::temp().filePath(QString("xresources-%1").arg(dpi));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QString("Xft.dpi: %1\n").arg(dpi).toLatin1());
    return path;
}

} // namespace

XDisplay::XDisplay(const QSize &screen, Desktop desktop, int dpi) : screenSize(screen)
{
    // -displayfd 1: the server picks a free display and writes its number.
    const QString geometry = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    // With -displayfd 1 the server writes its display number to standard output, which is read
    // below.
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", geometry, "-nolisten", "tcp"});
    if (!server.waitForStarted())
        return;
    QByteArray number;
    // Reads until a full line has arrived, waiting up to 30 s for each chunk; with no number,
    // display stays empty and isUp() is false.
    while (!number.contains('\n') && server.waitForReadyRead(30000))
        number += server.readAllStandardOutput();
    if (number.trimmed().isEmpty())
        return;
    // For example, output "99\n" gives ":99".
    display = ":" + QString::fromLatin1(number.trimmed());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    compositor.setProcessEnvironment(environment);
    compositor.start("xcompmgr", QStringList());
    compositor.waitForStarted();
    if (dpi != 96) {
        // At 96 nothing is merged. xrdb -query separates name and value with a tab, so a
        // resolution of 120 must show up as "Xft.dpi:\t120" or the display counts as not up.
        run("xrdb", {"-merge", "-nocpp", writeResources(dpi)});
        if (!run("xrdb", {"-query"}).contains(QString("Xft.dpi:\t%1").arg(dpi)))
            display.clear();
    }
    // A failed desktop also clears the name, so isUp() covers the whole setup, not just the
    // server.
    if (desktop == Desktop::WindowManager && !startDesktop())
        display.clear();
}

// The taskbar, then openbox, which takes the taskbar's place out of the work
// area as it manages the windows it finds; up once it has.
bool XDisplay::startDesktop()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    taskbar.setProcessEnvironment(environment);
    taskbar.start(TASKBAR, {QString::number(taskbarHeight)});
    windowManager.setProcessEnvironment(environment);
    windowManager.start("openbox", {"--sm-disable"});
    if (!taskbar.waitForStarted() || !windowManager.waitForStarted())
        return false;
    // On a 1280x1024 screen the wait ends when the work area is 984 high, as in workArea's
    // example; it gives up after 30 s.
    return QTest::qWaitFor([this] { return workArea().height() == screenSize.height() - taskbarHeight; }, 30000);
}

QRect XDisplay::workArea() const
{
    // "_NET_WORKAREA(CARDINAL) = 0, 0, 1280, 984"
    const QStringList values = run("xprop", {"-root", "_NET_WORKAREA"}).section('=', 1).split(',');
    // Fewer than four values, as when the property is absent without a window manager, yields the
    // whole screen.
    if (values.size() < 4)
        return QRect(QPoint(), screenSize);
    return QRect(values[0].trimmed().toInt(), values[1].trimmed().toInt(), values[2].trimmed().toInt(),
                 values[3].trimmed().toInt());
}

QString XDisplay::focusedWindow() const
{
    return run("xdotool", {"getwindowfocus"}).trimmed();
}

QString XDisplay::property(const QString &window, const QString &name) const
{
    return run("xprop", {"-id", window, name}).trimmed();
}

XDisplay::~XDisplay()
{
    // Clients end before the server they are connected to; each gets SIGTERM and is killed after
    // 10 s.
    for (QProcess *process : {&taskbar, &windowManager, &compositor, &server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

QString XDisplay::run(const QString &program, const QStringList &arguments) const
{
    return QString::fromLocal8Bit(runTool(display, program, arguments));
}

QRect XDisplay::geometry(const QString &window) const
{
    QRect rect;
    // The --shell output holds lines such as "X=10" and "WIDTH=678"; moveLeft and moveTop keep the
    // size, and any line that is missing leaves its field at zero.
    const QStringList lines = run("xdotool", {"getwindowgeometry", "--shell", window}).split('\n');
    for (const QString &line : lines) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            rect.moveLeft(value.toInt());
        else if (line.startsWith("Y="))
            rect.moveTop(value.toInt());
        else if (line.startsWith("WIDTH="))
            rect.setWidth(value.toInt());
        else if (line.startsWith("HEIGHT="))
            rect.setHeight(value.toInt());
    }
    return rect;
}

QImage XDisplay::grab(const QString &window) const
{
    // The composited screen, as a person sees it, cut to the window.
    const QByteArray screen = runTool(display, "import", {"-silent", "-window", "root", "png:-"});
    // QImage::copy with a null rectangle copies the whole image, so a window of unknown geometry
    // yields the full screen.
    return QImage::fromData(screen, "PNG").copy(geometry(window));
}

void XDisplay::click(const QString &window, const QPoint &at) const
{
    // The coordinates are relative to the window's top-left corner.
    run("xdotool", {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()),
                    "click", "1"});
}

void XDisplay::type(const QString &window, const QString &text, const QString &key) const
{
    // --sync waits until the window holds the focus before typing; key is pressed even when text
    // is empty.
    run("xdotool", {"windowfocus", "--sync", window});
    if (!text.isEmpty())
        run("xdotool", {"type", "--delay", "20", text});
    run("xdotool", {"key", key});
}

InstallerRun::InstallerRun(const XDisplay &display, const QString &packageDir, const QStringList &arguments,
                           const QStringList &extraEnvironment)
    : display(display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Each entry is "NAME=value", split at its first '=', so the value keeps any later '='; an
    // entry without '=' sets an empty value.
    for (const QString &entry : extraEnvironment)
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(packageDir);
    process.start(packageDir + "/installer", arguments);
    process.waitForStarted();
}

InstallerRun::~InstallerRun()
{
    if (isRunning()) {
        process.kill();
        process.waitForFinished();
    }
}

bool InstallerRun::waitForExit(int timeoutMs)
{
    // waitForFinished is false for a process that has already ended, so isRunning() makes that
    // case count as exited.
    return process.waitForFinished(timeoutMs) || !isRunning();
}

QString InstallerRun::output()
{
    // Standard output comes first, then standard error, not interleaved; only what is buffered so
    // far is returned.
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

QStringList InstallerRun::visibleWindows() const
{
    // xdotool prints one window id per line; dropping empty parts discards the trailing newline,
    // and no match gives an empty list.
    return display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())})
        .split('\n', Qt::SkipEmptyParts);
}

QString InstallerRun::waitForWindow(const QSize &size, int timeoutMs) const
{
    // The size must match exactly, e.g. mainWindowSize 678x549.
    return waitFor([this, size](const QString &window) { return display.geometry(window).size() == size; },
                   timeoutMs);
}

QString InstallerRun::waitForOtherWindow(const QStringList &known, int timeoutMs) const
{
    return waitFor([&known](const QString &window) { return !known.contains(window); }, timeoutMs);
}

QString InstallerRun::waitFor(const std::function<bool(const QString &)> &wanted, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms and returns empty at once when the installer exits.
    while (waited.elapsed() < timeoutMs && isRunning()) {
        for (const QString &window : visibleWindows())
            if (wanted(window))
                return window;
        QThread::msleep(100);
    }
    return {};
}

QString E2EFixture::packageDir() const
{
    return environment->root() + "/package";
}

QString E2EFixture::setUp(const QSize &screen, Desktop desktop, int dpi)
{
    // The package is made only after the display is up, and its result text is the error, if any.
    environment.reset(new TestEnvironment);
    createShortcutFolders(*environment);
    display.reset(new XDisplay(screen, desktop, dpi));
    if (!display->isUp())
        return "the X display did not start";
    return makePackage(packageDir());
}

void E2EFixture::tearDown()
{
    // The display goes first, so its destructor stops the X processes before the environment goes.
    display.reset();
    environment.reset();
}

void saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = BINARY_DIR "/screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

Layout::Layout(const XDisplay &display, const QString &folder) : folder(folder)
{
    QDir().mkpath(folder);
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // The probe's own log must not mix with the installer's.
    environment.insert("TMPDIR", folder);
    probe.setProcessEnvironment(environment);
    probe.start(E2E_PROBE, {folder});
    // Waits up to two minutes; a line is kept only with exactly five space-separated fields, so an
    // object name containing spaces is skipped.
    probe.waitForFinished(120000);
    const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        const QStringList fields = line.split(' ');
        if (fields.size() == 5)
            rects.insert(fields[0], QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt()));
    }
}

bool looksAlike(const QImage &a, const QImage &b, const QRect &rect)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    int compared = 0;
    // Both bounds are inclusive, as QRect's bottom() and right() are.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!left.valid(x, y) || !right.valid(x, y))
                return false;
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            // delta runs from 0 to 765; a pixel counts as differing above 60.
            const int delta = qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            differing += delta > 60;
            ++compared;
        }
    }
    // Alike when fewer than a tenth differ: of 1000 pixels, 99 passes and 100 fails; an empty
    // rect, or any pixel outside either image, fails.
    return compared > 0 && differing * 10 < compared;
}
