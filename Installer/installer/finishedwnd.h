#pragma once

#include <QWidget>

namespace Ui { class FinishedWnd; }

// The page shown once the installation has ended: start the launcher, or
// just finish.
class FinishedWnd : public QWidget
{
    Q_OBJECT
public:
    explicit FinishedWnd(QWidget *parent = nullptr);
    ~FinishedWnd() override;

    // Shows how the installation ended. The page's accessible name says it,
    // since nothing else on the page does; after a failure there is no
    // launcher to offer.
    void setInstalled(bool installed);
    // Gives the keyboard focus to the choice a user makes first: start the
    // launcher when it is offered, else finish.
    void focusFirstChoice();

signals:
    void sigClose(bool shoud_start_game);

protected:
    bool event(QEvent *event) override;

private slots:
    void on_pushButton_done_clicked();
    void on_pushButton_start_clicked();

private:
    Ui::FinishedWnd *ui;
};
