#include "installer/scaling.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QtGui/private/qhighdpiscaling_p.h>

#include <cmath>

namespace {

// The factor a user gives the toolkit for every screen; the screen's own
// density multiplies it.
qreal userScaleFactor()
{
    bool ok = false;
    const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

} // namespace

void followScreenDensity()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void fitScaleToScreen(const QSize &windowSize)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || windowSize.isEmpty())
        return;
    const qreal scale = screen->devicePixelRatio();
    const qreal chosen = qMax(qreal(1), std::round(scale * 4) / 4);
    // The work area in device pixels, against the window's size at scale 1;
    // whole hundredths, rounded down, keep the window's edges inside.
    const QRect area = screen->availableGeometry();
    const qreal fit = qMin(area.width() * scale / windowSize.width(), area.height() * scale / windowSize.height());
    const qreal wanted = qMin(chosen, std::floor(fit * 100) / 100);
    if (!qFuzzyCompare(wanted, scale))
        QHighDpiScaling::setGlobalFactor(userScaleFactor() * wanted / scale);
}

void placeInWorkArea(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(), window->frameGeometry().size());
    frame.moveCenter(area.center());
    // A window larger than the area keeps its title bar and left edge in it.
    frame.moveLeft(qMax(area.left(), qMin(frame.left(), area.right() - frame.width() + 1)));
    frame.moveTop(qMax(area.top(), qMin(frame.top(), area.bottom() - frame.height() + 1)));
    window->move(frame.topLeft());
}
