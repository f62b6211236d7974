/*
 * Shows the agreement text from the resource ":/agreements.txt" in a frameless, translucent dialog
 * of fixed size, which closes when its button is clicked.
 */
#include "installer/agreementsdlg.h"
#include "ui_agreementsdlg.h"

#include <QDebug>
#include <QFile>

AgreementsDlg::AgreementsDlg(QWidget *parent) : QDialog(parent), ui(new Ui::AgreementsDlg)
{
    ui->setupUi(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(562, 418);
    ui->gridLayout->setContentsMargins(0, 0, 0, 0);

    // The background picture draws a frame; text and button sit inside it.
    ui->widget_bg->setContentsMargins(50, 85, 50, 32);
    ui->gridLayout_2->setSpacing(15);

    QFile agreement(":/agreements.txt");
    // When the resource cannot be opened, the dialog still opens, with an empty text browser, and
    // only a critical log line tells why.
    if (!agreement.open(QIODevice::ReadOnly)) {
        qCritical() << "cannot open" << agreement.fileName();
        return;
    }
    ui->textBrowser->setText(QString::fromUtf8(agreement.readAll()));
    agreement.close();
}

AgreementsDlg::~AgreementsDlg()
{
    delete ui;
}

void AgreementsDlg::on_pushButton_clicked()
{
    close();
}
