#pragma once

#include <QLabel>

// A label that acts as a link: a mouse press of any button, Return, Enter
// or Space while it has the keyboard focus, or the press action of
// assistive technology activates it. It takes the focus by Tab, so that a
// keyboard user reaches what the link opens.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(QWidget *parent = nullptr);

signals:
    void activated();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
