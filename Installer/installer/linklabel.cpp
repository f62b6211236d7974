/*
 * Makes LinkLabel a focusable label whose activated signal fires from a mouse press, a key press
 * or assistive technology. The constructor installs an accessibility factory once per process; it
 * wraps each LinkLabel in an interface with the Link role and a single press action, which queues
 * the signal. Key handling reuses isReturnPress, so Return, Enter and Space act alike.
 */
#include "installer/linklabel.h"

#include "installer/keyboard.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Assistive technology sees a link with a press action, not a static text.
class LinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit LinkLabelAccessible(LinkLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // An accessible name set on the widget wins; only when it is empty does the visible label
        // text name the link.
        if (t == QAccessible::Name && text.isEmpty())
            return static_cast<QLabel *>(widget())->text();
        return text;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        // The action may open a modal dialog; the caller (a bus request)
        // gets its answer first.
        if (actionName == pressAction())
            QTimer::singleShot(0, widget(), [label = static_cast<LinkLabel *>(widget())]() { emit label->activated(); });
    }
};

QAccessibleInterface *linkLabelAccessible(const QString &className, QObject *object)
{
    // Any other class gets nullptr, which leaves it to other factories or the toolkit's defaults.
    if (className == QLatin1String("LinkLabel") && object && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<LinkLabel *>(object));
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(QWidget *parent) : QLabel(parent)
{
    // A function-local static runs its initializer only on the first construction, so the factory
    // is installed once however many labels are made.
    static const bool registered = (QAccessible::installFactory(linkLabelAccessible), true);
    Q_UNUSED(registered)
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    emit activated();
    QLabel::mousePressEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeated presses fall through to QLabel, so holding a key activates the link only once.
    if ((isReturnPress(event) || event->key() == Qt::Key_Space) && !event->isAutoRepeat()) {
        emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
}
