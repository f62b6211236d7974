/*
 * Installation progress page: a bar ranging from 0 to 10000, so a fraction maps to hundredths of a
 * percent, and a label with the same value as text. Both show 80 percent until the first
 * updatePercentValue call.
 */
#include "installer/progresswnd.h"
#include "ui_progresswnd.h"

namespace {

QString percentText(double percent)
{
    // Six significant digits, trailing zeros dropped: 0.8 gives "80%", 0.12345 gives "12.345%".
    return QString::number(percent * 100, 'g', 6) + "%";
}

} // namespace

ProgressWnd::ProgressWnd(QWidget *parent) : QWidget(parent), ui(new Ui::ProgressWnd)
{
    ui->setupUi(this);
    ui->gridLayout->setContentsMargins(60, 370, 60, 0);
    ui->progressBar->setRange(0, 10000);
    ui->progressBar->setValue(8000);
    ui->label_percent->setText(percentText(0.8));
}

ProgressWnd::~ProgressWnd()
{
    delete ui;
}

void ProgressWnd::focusProgress()
{
    ui->progressBar->setFocus(Qt::OtherFocusReason);
}

void ProgressWnd::updatePercentValue(double percent)
{
    // The conversion truncates: 0.12345 gives 1234.5, stored as 1234.
    ui->progressBar->setValue(int(percent * 10000));
    ui->label_percent->setText(percentText(percent));
}

void ProgressWnd::updateText(QString text)
{
    // The page keeps its "Installing" label whatever the worker reports.
    Q_UNUSED(text)
}
