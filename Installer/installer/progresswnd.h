#pragma once

#include <QWidget>

namespace Ui { class ProgressWnd; }

// The page shown while the installation runs: an animated bar and the
// percentage done.
class ProgressWnd : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWnd(QWidget *parent = nullptr);
    ~ProgressWnd() override;

    // Gives the keyboard focus to the bar, which tells assistive technology
    // what it shows and how far the installation is.
    void focusProgress();

public slots:
    // percent is the fraction done, from 0 to 1.
    void updatePercentValue(double percent);
    void updateText(QString text);

private:
    Ui::ProgressWnd *ui;
};
