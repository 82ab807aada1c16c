/*
 * A frameless message box of three kinds that grows to fit long text and deletes itself once
 * closed. exec records the message and kind in file-level state that lastMessage and lastKind read
 * back. If setNextAnswer queued an answer, exec returns it at once and never shows the box. OK
 * ends the box with 1; Cancel and the close button only close it.
 */
#include "frmmessagebox.h"
#include "ui_frmmessagebox.h"

#include "iconhelper.h"
#include "shadowpanel.h"

#include <QMouseEvent>

namespace {
// -1 means no answer is queued; any value of 0 or more is used once by the next exec.
int g_nextAnswer = -1;
QString g_lastMessage;
int g_lastKind = -1;
} // namespace

frmMessageBox::frmMessageBox(QWidget *parent)
    : QDialog(parent), ui(new Ui::frmMessageBox), mousePressed(false), kind(-1)
{
    ui->setupUi(this);
    // The form's own label height is the minimum; fitMessage never shrinks the label below it.
    formInfoHeight = ui->labInfo->height();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    // The box deletes itself after it closes, so read the answer from exec's return value.
    setAttribute(Qt::WA_DeleteOnClose);
    IconHelper::Instance()->SetIcon(ui->lab_Ico, QChar(0xF015), 12);
    IconHelper::Instance()->SetIcon(ui->btnMenu_Close, QChar(0xF00D), 10);
    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QWidget::close);
    centreOnDesktop(this);
    ui->lab_Ico->setVisible(false);
}

frmMessageBox::~frmMessageBox()
{
    delete ui;
}

void frmMessageBox::SetMessage(const QString &msg, int type)
{
    // An unknown type keeps the previous icon, title and Cancel visibility; only the text changes.
    kind = type;
    if (type == Information) {
        ui->labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/info.png);"));
        ui->btnCancel->setVisible(false);
        ui->lab_Title->setText(tr("提示"));
    } else if (type == Question) {
        ui->labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/question.png);"));
        ui->btnCancel->setVisible(true);
        ui->lab_Title->setText(tr("提示"));
    } else if (type == Error) {
        ui->labIcoMain->setStyleSheet(QStringLiteral("border-image: url(:/image/error.png);"));
        ui->btnCancel->setVisible(false);
        ui->lab_Title->setText(tr("出错啦"));
    }
    ui->labInfo->setText(msg);
    fitMessage();
}

void frmMessageBox::fitMessage()
{
    // The form leaves the text three lines at most; a longer message keeps every line: the
    // text grows downwards, the buttons and the box's lower edge move down with it.
    QLabel *info = ui->labInfo;
    // The label is polished first so its font and style sheet apply before it is measured.
    info->ensurePolished();
    // heightForWidth gives the wrapped text's height at the label's width. With a 60-pixel label
    // and text needing 100, delta is 40, so the buttons and the box's lower edge move 40 pixels
    // down.
    const int height = qMax(formInfoHeight, info->heightForWidth(info->width()));
    const int delta = height - info->height();
    if (delta == 0)
        return;
    info->resize(info->width(), height);
    ui->btnOk->move(ui->btnOk->x(), ui->btnOk->y() + delta);
    ui->btnCancel->move(ui->btnCancel->x(), ui->btnCancel->y() + delta);
    resize(width(), this->height() + delta);
    centreOnDesktop(this);
}

int frmMessageBox::exec()
{
    g_lastMessage = ui->labInfo->text();
    g_lastKind = kind;
    // A queued answer is used up here: it becomes the result and the box closes without ever being
    // shown.
    if (g_nextAnswer >= 0) {
        const int answer = g_nextAnswer;
        g_nextAnswer = -1;
        setResult(answer);
        close();
        return answer;
    }
    return QDialog::exec();
}

void frmMessageBox::setNextAnswer(int answer)
{
    g_nextAnswer = answer;
}

QString frmMessageBox::lastMessage()
{
    return g_lastMessage;
}

int frmMessageBox::lastKind()
{
    return g_lastKind;
}

void frmMessageBox::on_btnOk_clicked()
{
    // done(1) ends exec with 1; Cancel and the close button only call close(), so exec returns 0.
    done(1);
    close();
}

void frmMessageBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        mousePressed = true;
        mousePoint = e->globalPos() - pos();
    }
    // Every press is accepted, whichever button made it, so none reaches the parent.
    e->accept();
}

void frmMessageBox::mouseReleaseEvent(QMouseEvent *e)
{
    mousePressed = false;
    e->accept();
}

void frmMessageBox::mouseMoveEvent(QMouseEvent *e)
{
    if (mousePressed && e->buttons() != Qt::NoButton)
        move(e->globalPos() - mousePoint);
    e->accept();
}

void frmMessageBox::paintEvent(QPaintEvent *)
{
    paintShadowPanel(this);
}
