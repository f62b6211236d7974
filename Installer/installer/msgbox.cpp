/*
 * Implements the skinned dialog. The constructor lays out the header, the message area and two
 * buttons, fixes the size by shape, and sets default labels; the setters adjust text and buttons
 * before exec(). exec() first asks a process-wide answerer held in a function-local static: when
 * one is set, its result is returned and no window appears. Otherwise exec() focuses the first
 * visible button and runs modally. OK accepts and returns 1, while Cancel and the hidden close
 * button reject and return 0. MsgBox4Setup reshapes the same box once the base constructor has
 * run.
 */
#include "installer/msgbox.h"
#include "ui_msgbox.h"

#include <QKeyEvent>
#include <QTextDocument>

namespace {

// Created on first use and shared by every box, so one setAnswerer call covers all boxes shown
// afterwards.
MsgBox::Answerer &answerer()
{
    static MsgBox::Answerer instance;
    return instance;
}

} // namespace

MsgBox::MsgBox(bool isSquare, QWidget *parent) : QDialog(parent), ui(new Ui::MsgBox)
{
    ui->setupUi(this);

    const QString title = tr("Information");
    setWindowTitle(title);
    ui->label_title->setText(title);
    ui->label_title->setAlignment(Qt::AlignCenter);
    ui->widget_title->layout()->setContentsMargins(0, 0, 0, 0);
    ui->widget_title->setFixedHeight(30);

    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->gridLayout_3->setContentsMargins(0, 0, 0, 0);

    // The square shape is the only one that marks the background widget with the is_square
    // property.
    if (isSquare) {
        setFixedSize(512, 350);
        ui->widget_bg->setProperty("is_square", true);
    } else {
        setFixedSize(642, 300);
    }

    ui->widget_content->layout()->setContentsMargins(20, 0, 20, 0);
    ui->widget_content->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    ui->widget_btm->layout()->setContentsMargins(0, 0, 0, 20);

    ui->label->setAlignment(Qt::AlignCenter);
    ui->label->setWordWrap(true);
    // A message longer than the box scrolls inside it, on the box's own
    // background, instead of running under the header or the buttons.
    ui->widget_text->setAutoFillBackground(false);

    // With no default or auto-default button, Return and Enter click neither button.
    ui->pushButton_ok->setDefault(false);
    ui->pushButton_ok->setAutoDefault(false);
    ui->pushButton_cancel->setDefault(false);
    ui->pushButton_cancel->setAutoDefault(false);
    // Hidden from the start; its slot would reject, like Cancel, if it were shown.
    ui->pushButton_close->hide();
    // The keyboard goes through the buttons as they stand, OK first.
    setTabOrder(ui->pushButton_ok, ui->pushButton_cancel);

    // Both labels are non-empty here, so neither button is hidden by this call.
    setButtonText(tr("Okay"), tr("Cancel"));
}

MsgBox::~MsgBox()
{
    delete ui;
}

void MsgBox::setText(const QString &text)
{
    // Rich text is aligned left; plain text keeps the centred alignment. A later plain-text call
    // does not restore the centre.
    if (Qt::mightBeRichText(text))
        ui->label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->label->setText(text);
}

void MsgBox::setButtonText(const QString &okText, const QString &cancelText)
{
    ui->pushButton_ok->setText(okText);
    ui->pushButton_cancel->setText(cancelText);
    // An empty label hides its button, but a non-empty one does not show a hidden button again;
    // setButtonVisible does that.
    if (cancelText.isEmpty())
        ui->pushButton_cancel->hide();
    if (okText.isEmpty())
        ui->pushButton_ok->hide();
}

void MsgBox::setButtonVisible(bool okVisible, bool cancelVisible)
{
    ui->pushButton_ok->setVisible(okVisible);
    ui->pushButton_cancel->setVisible(cancelVisible);
}

QString MsgBox::elidedToLine(const QString &line)
{
    ensurePolished();
    // The box is laid out before it is shown, so that the label's width is
    // the one the line will have.
    for (QLayout *layout : {layout(), ui->widget_bg->layout(), ui->widget_content->layout()})
        layout->activate();
    // The usable width is the scroll area's contents less the label's margin on both sides, so a
    // 600 px area with a 4 px margin leaves 592 px.
    const int width = ui->scrollArea_text->contentsRect().width() - 2 * ui->label->margin();
    return ui->label->fontMetrics().elidedText(line, Qt::ElideMiddle, width);
}

void MsgBox::setAnswerer(Answerer answerer)
{
    ::answerer() = std::move(answerer);
}

// The answerer receives the box as configured; focus and the modal loop are both skipped.
int MsgBox::exec()
{
    if (answerer())
        return answerer()(*this);
    focusFirstButton();
    return QDialog::exec();
}

void MsgBox::focusFirstButton()
{
    // Tries OK first, then Cancel. When both are hidden, no button gets the focus.
    for (QPushButton *button : {ui->pushButton_ok, ui->pushButton_cancel}) {
        if (!button->isHidden()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void MsgBox::keyPressEvent(QKeyEvent *event)
{
    // Only the buttons answer the question; Escape must not dismiss it.
    if (event->key() == Qt::Key_Escape)
        return;
    // Every other key keeps QDialog's handling.
    QDialog::keyPressEvent(event);
}

void MsgBox::on_pushButton_ok_clicked()
{
    accept();
}

void MsgBox::on_pushButton_cancel_clicked()
{
    reject();
}

void MsgBox::on_pushButton_close_clicked()
{
    reject();
}

// Has no parent. Tool is added to the base's frameless flags; the size replaces the base size, the
// title band is hidden, and the margins move the content down 80 px and the buttons up 60 px.
MsgBox4Setup::MsgBox4Setup() : MsgBox(false, nullptr)
{
    setWindowFlags(windowFlags() | Qt::Tool);
    setFixedSize(610, 272);
    ui->gridLayout->setContentsMargins(0, 80, 0, 0);
    ui->gridLayout_4->setContentsMargins(0, 0, 0, 60);
    ui->widget_title->hide();
}

MsgBox4Setup::~MsgBox4Setup() = default;
