/*
 * Drawing helpers for the skin bitmaps: canvases sized in logical pixels with a device pixel
 * ratio, so one painting routine serves every scale, plus shadows, panels, a honeycomb, glows, the
 * cloud mark and shadowed captions. Each drawing helper wraps its pen, brush and clip changes in
 * save() and restore(), so callers can chain them on one painter. drawPanel, drawHoneycomb and
 * drawMark read colours from skin(), so loadSkin() must have succeeded before they run.
 */
#include "painting.h"

#include "skin.h"

#include <QFontInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

QImage newCanvas(const QSize &size, qreal scale)
{
    // QSize times qreal rounds each side, so a 36×36 canvas at scale 2 holds 72×72 device pixels;
    // the ratio set next lets a painter on it work in the 36×36 logical units.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage's pixels are not initialised, so the fill gives each bitmap a transparent
    // ground.
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
}

QSizeF canvasSize(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    // An image's width and height are in device pixels; dividing by the ratio gives back the
    // logical size, e.g. 72×72 at ratio 2 gives 36×36.
    return QSizeF(device->width(), device->height()) / device->devicePixelRatioF();
}

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QFont captionFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font("WenQuanYi Micro Hei");
    // Qt takes whole pixel sizes here, so 15.6 becomes 16.
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void drawSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, int spread, int alpha)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Nested outlines with a quadratic fall-off approximate a blurred shadow
    // without an image filter.
    for (int i = spread; i >= 1; --i) {
        // Rings go from the outermost inwards and fade by the square of their closeness: with
        // spread 3 and alpha 80, ring 3 gets 80×0.25² = 5, ring 2 gets 20 and ring 1 gets 45.
        const qreal fade = 1.0 - qreal(i) / (spread + 1);
        painter.setPen(QPen(QColor(0, 0, 0, qRound(alpha * fade * fade)), 1.0));
        // Growing by i − 0.5 centres the 1 px pen on the i-th pixel ring outside `rect`; the extra
        // +1 at top and bottom drops the whole shadow a pixel, and the radius grows by the same
        // amount so the corners stay concentric.
        const qreal grow = i - 0.5;
        painter.drawRoundedRect(rect.adjusted(-grow, -grow + 1, grow, grow + 1), radius + grow,
                                radius + grow);
    }
    painter.restore();
}

void drawPanel(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0.0, Palette::panelTop);
    fill.setColorAt(1.0, Palette::panelBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);

    // The hairline is lighter at the top and darker at the bottom, passing through the skin's edge
    // colour a quarter of the way down.
    QLinearGradient edge(rect.topLeft(), rect.bottomLeft());
    edge.setColorAt(0.0, QColor(110, 170, 168, 150));
    edge.setColorAt(0.25, withAlpha(skin().edge, 110));
    edge.setColorAt(1.0, QColor(40, 58, 60, 140));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(edge), 1.0));
    // Insetting by half a pixel keeps the 1 px line wholly inside `rect`, and the radius shrinks
    // by the same half so it follows the fill's corners.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

static QPainterPath hexagon(const QPointF &centre, qreal size)
{
    QPainterPath path;
    for (int corner = 0; corner < 6; ++corner) {
        // Corners at 30°, 90°, … put a point straight above and below the centre, so the hexagon
        // is size·√3 wide and 2·size tall; drawHoneycomb's spacing relies on that shape.
        const qreal angle = qDegreesToRadians(60.0 * corner + 30.0);
        const QPointF point = centre + QPointF(size * qCos(angle), size * qSin(angle));
        if (corner == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

void drawHoneycomb(QPainter &painter, const QRectF &area, qreal cell, const QPointF &focus,
                   qreal reach, int alpha)
{
    // The layer spans from the origin to the area's far corner so it can be drawn at (0, 0), and
    // takes the target's device pixel ratio so it stays sharp at scale 2.
    const QSize layerSize(qCeil(area.right()), qCeil(area.bottom()));
    QImage layer = newCanvas(layerSize, painter.device()->devicePixelRatioF());
    {
        // The pattern goes on its own layer so that the mask below fades only the outlines, not
        // what the target painter already holds.
        QPainter p(&layer);
        prepare(p);
        p.setPen(QPen(withAlpha(skin().tealMuted, alpha), 0.8));
        // These hexagons tile with columns √3·cell apart and rows 1.5·cell apart, each odd row
        // shifted half a column; each is drawn 1.5 px smaller than its cell to leave a gap.
        const qreal dx = cell * qSqrt(3.0);
        const qreal dy = cell * 1.5;
        int row = 0;
        // Starting a cell before the area and ending a cell past it draws the partial cells at the
        // edges, which the clip below trims.
        for (qreal y = area.top() - cell; y < area.bottom() + cell; y += dy, ++row) {
            const qreal shift = (row % 2) ? dx / 2 : 0;
            for (qreal x = area.left() - dx + shift; x < area.right() + dx; x += dx)
                p.drawPath(hexagon(QPointF(x, y), cell - 1.5));
        }
        // Fade the pattern out with distance from the focus.
        QRadialGradient mask(focus, reach);
        mask.setColorAt(0.0, QColor(0, 0, 0, 255));
        mask.setColorAt(0.6, QColor(0, 0, 0, 90));
        mask.setColorAt(1.0, QColor(0, 0, 0, 0));
        // DestinationIn keeps the pattern scaled by the mask's alpha: full at `focus`, 90/255 at
        // 60 % of `reach`, nothing beyond `reach`.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRect(QPoint(0, 0), layerSize), mask);
    }
    // The layer's painter has ended at the closing brace above, before its image is drawn here.
    painter.save();
    painter.setClipRect(area);
    painter.drawImage(0, 0, layer);
    painter.restore();
}

void drawGlowLine(QPainter &painter, qreal y, qreal left, qreal right, const QColor &color)
{
    QLinearGradient line(left, y, right, y);
    QColor clear = color;
    clear.setAlpha(0);
    line.setColorAt(0.0, clear);
    line.setColorAt(0.5, color);
    line.setColorAt(1.0, clear);
    painter.save();
    painter.setPen(QPen(QBrush(line), 1.0));
    // Drawing at y + 0.5 centres the 1 px pen on pixel row y, so the line fills that one row
    // rather than half of two.
    painter.drawLine(QPointF(left, y + 0.5), QPointF(right, y + 0.5));
    painter.restore();
}

void drawGlow(QPainter &painter, const QPointF &centre, qreal radius, const QColor &color)
{
    QRadialGradient glow(centre, radius);
    QColor clear = color;
    clear.setAlpha(0);
    glow.setColorAt(0.0, color);
    glow.setColorAt(1.0, clear);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    // The ellipse is exactly the gradient's circle, so nothing is painted past `radius`.
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

QPainterPath cloudPath(const QRectF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPainterPath path;
    // Winding fill makes the overlapping lobes fill as one shape.
    path.setFillRule(Qt::WindingFill);
    // The base is the lower 55 % of the box with a corner radius of half its height, so both ends
    // are fully round; the circles above it, of radius 0.30h, 0.42h and 0.26h, are the lobes.
    path.addRoundedRect(QRectF(x, y + h * 0.45, w, h * 0.55), h * 0.275, h * 0.275);
    path.addEllipse(QPointF(x + w * 0.30, y + h * 0.58), h * 0.30, h * 0.30);
    path.addEllipse(QPointF(x + w * 0.56, y + h * 0.42), h * 0.42, h * 0.42);
    path.addEllipse(QPointF(x + w * 0.78, y + h * 0.64), h * 0.26, h * 0.26);
    // One outline, so that strokes do not show where the lobes overlap.
    return path.simplified();
}

void drawMark(QPainter &painter, const QRectF &box)
{
    painter.save();
    // Every offset and radius below is a fraction of the width alone; the tile itself fills `box`.
    const qreal s = box.width();
    QLinearGradient tile(box.topLeft(), box.bottomRight());
    tile.setColorAt(0.0, QColor(70, 232, 208));
    tile.setColorAt(0.55, skin().teal);
    tile.setColorAt(1.0, QColor(38, 104, 104));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(box, s * 0.22, s * 0.22);

    // Gloss on the upper half of the tile.
    QLinearGradient gloss(box.topLeft(), QPointF(box.left(), box.center().y()));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(gloss);
    painter.drawRoundedRect(box.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.5), s * 0.18,
                            s * 0.18);

    // A faint shadow under the cloud lifts it off the tile.
    const QRectF cloudBox(box.left() + s * 0.14, box.top() + s * 0.24, s * 0.72, s * 0.50);
    // The cloud box leaves 14 % of the side on each flank, so it is centred across, and runs from
    // 24 % to 74 % down; its shadow copy, dropped by 2.5 % of the side, is painted first.
    painter.setBrush(QColor(10, 50, 50, 60));
    painter.drawPath(cloudPath(cloudBox.translated(0, s * 0.025)));
    painter.setBrush(QColor(250, 255, 255));
    painter.drawPath(cloudPath(cloudBox));

    // The play triangle takes the tile's own gradient, so it reads as cut out.
    const QPointF c(cloudBox.center().x() + s * 0.015, cloudBox.top() + cloudBox.height() * 0.64);
    // With s = 64, t ≈ 7.7, so the triangle reaches about 5.8 px left of `c` and 8.1 px right; `c`
    // sits 1.5 % of the side right of the cloud's centre and 64 % of the way down it.
    const qreal t = s * 0.12;
    QPainterPath play;
    play.moveTo(c + QPointF(-t * 0.75, -t));
    play.lineTo(c + QPointF(t * 1.05, 0));
    play.lineTo(c + QPointF(-t * 0.75, t));
    play.closeSubpath();
    painter.setBrush(tile);
    // Stroking with round joins, 2.5 % of the side wide, rounds the corners and grows the triangle
    // by half the pen width on each edge.
    QPen rounded(QBrush(tile), s * 0.025, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(rounded);
    painter.drawPath(play);
    painter.restore();
}

void drawShadowedText(QPainter &painter, const QRectF &rect, int flags, const QString &text,
                      const QColor &color)
{
    painter.save();
    painter.setPen(QColor(0, 0, 0, 110));
    // Painting the shadow before the text leaves only its lower fringe visible; alpha 110 of 255
    // keeps it faint.
    painter.drawText(rect.translated(0, 1), flags, text);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
    painter.restore();
}
