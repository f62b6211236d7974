#include "installer/finishedwnd.h"
#include "ui_finishedwnd.h"

#include <QEvent>

FinishedWnd::FinishedWnd(QWidget *parent) : QWidget(parent), ui(new Ui::FinishedWnd)
{
    ui->setupUi(this);
    ui->gridLayout->setContentsMargins(0, 300, 60, 0);
    ui->gridLayout->setSpacing(20);
}

FinishedWnd::~FinishedWnd()
{
    delete ui;
}

void FinishedWnd::setInstalled(bool installed)
{
    setAccessibleName(installed ? tr("Installation complete") : tr("Installation failed"));
    ui->pushButton_start->setVisible(installed);
}

bool FinishedWnd::event(QEvent *event)
{
    // Tab goes through the buttons as they stand, Done first. On the page
    // alone the two form a ring in which either order holds, so the toolkit
    // keeps the order only once the page is part of a window's chain.
    if (event->type() == QEvent::ParentChange)
        setTabOrder(ui->pushButton_done, ui->pushButton_start);
    return QWidget::event(event);
}

void FinishedWnd::focusFirstChoice()
{
    QPushButton *first = ui->pushButton_start->isHidden() ? ui->pushButton_done : ui->pushButton_start;
    first->setFocus(Qt::OtherFocusReason);
}

void FinishedWnd::on_pushButton_done_clicked()
{
    emit sigClose(false);
}

void FinishedWnd::on_pushButton_start_clicked()
{
    emit sigClose(true);
}
