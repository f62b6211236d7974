/*
 * Paints the skin's buttons and check-box indicator for each ButtonState onto the given painter.
 * Close and minimise share drawTitleGlyph on a 14 px area: a hover halo or a focus box goes first,
 * then the line glyph in the state's colour. The install button picks one Look per state and
 * paints shadow, body, gloss, label and focus ring in that order. The path chooser paints its
 * body, then the folder shifted down 1 px when pressed. Every focused control uses the shared
 * focusRing colour.
 */
#include "controls.h"

#include "painting.h"
#include "skin.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QColor glyphColour(ButtonState state)
{
    // Pressed and Focus share the bright teal; Normal falls through to the palette's glyph colour.
    switch (state) {
    case ButtonState::Hover:
        return Qt::white;
    case ButtonState::Pressed:
        return skin().tealBright;
    case ButtonState::Disabled:
        return QColor(100, 112, 112);
    case ButtonState::Focus:
        return skin().tealBright;
    case ButtonState::Normal:
        break;
    }
    return Palette::glyph;
}

// The keyboard focus: a light ring along a control's edge, bright against
// the skin's dark teal and the banner alike.
const QColor focusRing(255, 255, 255, 235);

// A line glyph on a small transparent canvas; hover adds a soft halo so the
// state reads even on the busy banner.
void drawTitleGlyph(QPainter &painter, const QPainterPath &glyph, ButtonState state)
{
    // The halo is centred at (7, 7), the middle of the 14 px glyph area, with a 7 px radius.
    if (state == ButtonState::Hover)
        drawGlow(painter, QPointF(7, 7), 7, withAlpha(skin().tealBright, 90));
    if (state == ButtonState::Focus) {
        painter.setPen(QPen(focusRing, 1.0));
        painter.setBrush(withAlpha(skin().teal, 60));
        // Half-pixel edges keep the 1 px outline crisp inside the 14 px area.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2.5, 2.5);
    }
    painter.setPen(QPen(glyphColour(state), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(glyph);
}

} // namespace

void closeButton(QPainter &painter, ButtonState state)
{
    QPainterPath cross;
    // The cross spans 2.5 to 11.5, leaving a margin inside the 14 px area for the round caps.
    cross.moveTo(2.5, 2.5);
    cross.lineTo(11.5, 11.5);
    cross.moveTo(11.5, 2.5);
    cross.lineTo(2.5, 11.5);
    drawTitleGlyph(painter, cross, state);
}

void minimiseButton(QPainter &painter, ButtonState state)
{
    QPainterPath bar;
    bar.moveTo(2, 7.5);
    bar.lineTo(12, 7.5);
    drawTitleGlyph(painter, bar, state);
}

void backButton(QPainter &painter, ButtonState state)
{
    // Any state other than Normal lights the button, Disabled included.
    const bool lit = state != ButtonState::Normal;
    painter.setPen(QPen(lit ? skin().tealBright : skin().edge, 1.4));
    painter.setBrush(lit ? withAlpha(skin().teal, 70) : QColor(255, 255, 255, 12));
    // A 28 px circle at (2, 2), centred on (16, 16).
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    QPainterPath chevron;
    chevron.moveTo(18, 9.5);
    chevron.lineTo(11.5, 16);
    chevron.lineTo(18, 22.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(lit ? Qt::white : Palette::glyph, 2.0, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPath(chevron);
}

void installButton(QPainter &painter, ButtonState state)
{
    struct Look {
        QColor top, bottom, edge, text;
        qreal textOffset;
        int gloss;
    };
    // The default look serves Normal and Focus. Fields: gradient top and bottom, edge, text
    // colour, text shift and gloss alpha.
    Look look{QColor(96, 214, 204), QColor(52, 150, 146), QColor(120, 230, 220), Qt::white, 0, 60};
    switch (state) {
    case ButtonState::Hover:
        look = {QColor(110, 240, 224), QColor(62, 178, 170), QColor(160, 255, 240), Qt::white, 0, 80};
        break;
    case ButtonState::Pressed:
        look = {QColor(44, 124, 121), QColor(56, 150, 146), QColor(40, 110, 108),
                QColor(225, 245, 243), 1, 0};
        break;
    case ButtonState::Disabled:
        look = {QColor(78, 92, 94), QColor(62, 74, 76), QColor(88, 102, 104),
                QColor(150, 160, 160), 0, 12};
        break;
    case ButtonState::Normal:
    case ButtonState::Focus:
        break;
    }

    // The body is inset 1 px on three sides and 2 px at the bottom to leave room for the shadow. A
    // 120 x 38 canvas gives a 118 x 35 body with a 17.5 px radius, so the ends are round.
    const QRectF body = QRectF(QPointF(0, 0), canvasSize(painter)).adjusted(1, 1, -1, -2);
    const qreal radius = body.height() / 2;

    painter.setPen(Qt::NoPen);
    // The shadow is fainter when pressed, so the button looks pushed in.
    painter.setBrush(QColor(0, 0, 0, state == ButtonState::Pressed ? 30 : 70));
    painter.drawRoundedRect(body.translated(0, 1.5), radius, radius);

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, look.top);
    fill.setColorAt(1.0, look.bottom);
    painter.setBrush(fill);
    painter.setPen(QPen(look.edge, 1.0));
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // Pressed has a gloss of 0 and skips it. Otherwise the gloss covers the top half of the body,
    // fading to clear at its middle.
    if (look.gloss > 0) {
        QLinearGradient gloss(body.topLeft(), QPointF(body.left(), body.center().y()));
        gloss.setColorAt(0.0, QColor(255, 255, 255, look.gloss));
        gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gloss);
        painter.drawRoundedRect(body.adjusted(3, 2, -3, -body.height() / 2), radius - 3,
                                radius - 3);
    }

    painter.setFont(captionFont(16, QFont::Bold));
    // Pressed shifts the label down by 1 px; the -0.5 applies to every state.
    const QRectF label = body.translated(0, look.textOffset - 0.5);
    // Disabled text is drawn flat, without a shadow.
    if (state == ButtonState::Disabled) {
        painter.setPen(look.text);
        painter.drawText(label, Qt::AlignCenter, QStringLiteral("立即安装"));
    } else {
        drawShadowedText(painter, label, Qt::AlignCenter, QStringLiteral("立即安装"), look.text);
    }

    // Drawn last, over the label, and inset by 1 px with a matching smaller radius so it follows
    // the pill shape.
    if (state == ButtonState::Focus) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(focusRing, 2.0));
        painter.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

void pathChooserButton(QPainter &painter, ButtonState state)
{
    // Normal and Focus keep these colours; only Pressed moves the folder.
    QColor fill = skin().tealDeep;
    QColor folder(150, 214, 208);
    qreal offset = 0;
    if (state == ButtonState::Hover) {
        fill = QColor(66, 116, 116);
        folder = skin().tealBright;
    } else if (state == ButtonState::Pressed) {
        fill = QColor(42, 70, 71);
        folder = QColor(210, 240, 236);
        offset = 1;
    }

    const QRectF box(QPointF(0, 0), canvasSize(painter));
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    // The gradient runs from slightly lighter at the top to the state's fill at the bottom.
    body.setColorAt(0.0, fill.lighter(112));
    body.setColorAt(1.0, fill);
    painter.setBrush(body);
    painter.setPen(QPen(skin().edge, 1.0));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);

    // Folder: tab and body outline with a lighter front flap.
    painter.translate(0, offset);
    // Back outline: a tab from 14.5 to 20, then a body from 14.5 to 30.5 and from 11.5 down to
    // 21.5.
    QPainterPath back;
    back.moveTo(14.5, 9.5);
    back.lineTo(20, 9.5);
    back.lineTo(22, 11.5);
    back.lineTo(30.5, 11.5);
    back.lineTo(30.5, 21.5);
    back.lineTo(14.5, 21.5);
    back.closeSubpath();
    painter.setPen(QPen(folder, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(back);
    QPainterPath front;
    front.moveTo(14.5, 21.5);
    front.lineTo(17, 14.5);
    front.lineTo(32.5, 14.5);
    front.lineTo(30.5, 21.5);
    front.closeSubpath();
    // The flap is the folder colour at alpha 90.
    QColor flap = folder;
    flap.setAlpha(90);
    painter.setBrush(flap);
    painter.drawPath(front);

    if (state == ButtonState::Focus) {
        // Focus never sets the offset, so the translation is undone by 0 and the ring aligns with
        // the box.
        painter.translate(0, -offset);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(focusRing, 2.0));
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    }
}

void checkBoxIndicator(QPainter &painter, bool checked, bool focused)
{
    // A 14 px box at (1, 1) inside a 16 px canvas; the focus ring runs along the canvas edge.
    const QRectF box(1, 1, 14, 14);
    if (focused) {
        painter.setPen(QPen(focusRing, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 4, 4);
    }
    // Unchecked: an outline over a faint fill, returning after any focus ring is drawn.
    if (!checked) {
        painter.setPen(QPen(skin().tealMuted, 1.2));
        painter.setBrush(QColor(255, 255, 255, 14));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        return;
    }
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, QColor(96, 214, 204));
    fill.setColorAt(1.0, QColor(58, 160, 154));
    painter.setPen(QPen(QColor(120, 230, 220), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    QPainterPath tick;
    // The tick is drawn in white over the filled box.
    tick.moveTo(4.5, 8.2);
    tick.lineTo(7, 10.8);
    tick.lineTo(11.6, 5.4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}
