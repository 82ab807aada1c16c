/*
 * Implements the shared confirmation frame: setupFrame makes the subclass's form a frameless,
 * translucent, draggable window whose title ignores double clicks, and paintEvent draws the shadow
 * panel. The figure helpers read a fee or odds into a ShownFigure through a ZubCommon member
 * pointer and format its line. At OK, figureStillShown reads the figure again and compares the new
 * line with the one on screen, so showFigure must run first.
 */
#include "vakcomfirmframe.h"

#include "iconhelper.h"
#include "shadowpanel.h"
#include "zubcommon.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>

VakComfirmFrame::VakComfirmFrame(QWidget *parent) : QDialog(parent), titleLabel(nullptr), mousePressed(false) {}

void VakComfirmFrame::setupFrame(QLabel *title, QAbstractButton *minButton, QAbstractButton *closeButton)
{
    titleLabel = title;
    setAttribute(Qt::WA_TranslucentBackground);
    title->installEventFilter(this);
    minButton->setVisible(false);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    IconHelper::Instance()->SetIcon(closeButton, QChar(0xF00D), 10);
    IconHelper::Instance()->SetIcon(minButton, QChar(0xF068), 10);
}

QString VakComfirmFrame::expiryText(const QString &cycle)
{
    // Both a 'T' and a '+' are needed; a text with both whose part before '+' does not parse gives
    // an empty string, not the input.
    if (!cycle.contains(QLatin1Char('T')) || !cycle.contains(QLatin1Char('+')))
        return cycle;
    const QDateTime time =
        QDateTime::fromString(cycle.section(QLatin1Char('+'), 0, 0), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QString VakComfirmFrame::percentLine(const QString &caption, double p)
{
    // NaN fails both comparisons, so it also gives an empty line. p is a fraction: 0.025 becomes
    // "2.5%" through 100 x p with up to six significant digits.
    if (!(p > 0 && p <= 100))
        return QString();
    return caption + QString::number(100 * p, 'g', 6) + tr("%");
}

QString VakComfirmFrame::figureLine(const QString &caption, double p, bool read)
{
    return read ? percentLine(caption, p) : caption + QStringLiteral("--") + tr("%");
}

bool VakComfirmFrame::readFigure(ShownFigure &figure)
{
    bool read = false;
    const double value = (ZubCommon::Instance->*figure.reader)(&read);
    // Only a successful read overwrites value, so a failed one leaves the last value and its read
    // flag as they were.
    if (read) {
        figure.value = value;
        figure.read = true;
    }
    return read;
}

void VakComfirmFrame::showFigure(ShownFigure &figure)
{
    readFigure(figure);
    figure.line->setText(figureLine(figure.caption, figure.value, figure.read));
}

bool VakComfirmFrame::figureStillShown(ShownFigure &figure, QAbstractButton *ok, QLabel *message,
                                       const QString &changed, const bool &ended)
{
    // Compared as shown: a change the line does not show is no change to the user.
    const QString shown = figure.line->text();
    // OK off hands the focus on to 取消; a key pressed again on the message would close the dialog.
    const bool hadFocus = ok->hasFocus();
    figure.reading = true;
    ok->setEnabled(false);
    const bool read = readFigure(figure);
    figure.reading = false;
    // Closed during the read: OK stays off and nothing else of the dialog is touched.
    if (ended)
        return false;
    ok->setEnabled(true);
    if (hadFocus)
        ok->setFocus();
    figure.line->setText(figureLine(figure.caption, figure.value, figure.read));
    if (!read) {
        message->setText(tr("网络出错或无权限"));
        return false;
    }
    // The line is compared after it was rewritten, so a figure first read here also counts as
    // changed, since its line differs from the "--" line.
    if (figure.line->text() != shown) {
        message->setText(changed);
        return false;
    }
    return true;
}

void VakComfirmFrame::logClick(const QObject *button)
{
    ZubCommon::Instance->AppenToLog(tr("点击按钮"), objectName() + QStringLiteral(":") + button->objectName(),
                                    VakLogUserOperation);
}

void VakComfirmFrame::reject()
{
    close();
}

bool VakComfirmFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the double click from reaching the label or the dialog.
    if (watched == titleLabel && event->type() == QEvent::MouseButtonDblClick)
        return true;
    return QDialog::eventFilter(watched, event);
}

void VakComfirmFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        mousePressed = true;
        // The cursor's offset from the window's corner, kept by mouseMoveEvent so the window
        // follows without jumping to the cursor.
        mousePoint = event->globalPos() - pos();
    }
    event->accept();
}

void VakComfirmFrame::mouseReleaseEvent(QMouseEvent *)
{
    mousePressed = false;
}

void VakComfirmFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (mousePressed && event->buttons() != Qt::NoButton)
        move(event->globalPos() - mousePoint);
    event->accept();
}

void VakComfirmFrame::paintEvent(QPaintEvent *)
{
    paintShadowPanel(this);
}
