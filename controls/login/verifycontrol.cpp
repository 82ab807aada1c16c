/*
 * Keeps a random code of codeLength characters taken from alphabet. It paints each character in
 * its own cellWidth-wide cell on white, with a random colour, font family, slant and weight.
 * generateCode makes a new code and requests a repaint; it runs on construction and on every mouse
 * press.
 */
#include "verifycontrol.h"
#include "ui_verifycontrol.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>
#include <QTime>

VerifyControl::VerifyControl(QWidget *parent)
    : QWidget(parent), ui(new Ui::VerifyControl), codeLength(4), cellWidth(14), pointSize(12),
      colors({QColor(Qt::black), QColor(Qt::darkBlue), QColor(Qt::darkGray), QColor(Qt::darkGreen), QColor(Qt::darkRed),
              QColor(Qt::darkYellow), QColor(Qt::darkMagenta), QColor(Qt::blue), QColor(Qt::red)}),
      families({QStringLiteral("Times"), QStringLiteral("arial"), QStringLiteral("Consolas"), QStringLiteral("Calibri"),
                QStringLiteral("Franklin Gothic"), QStringLiteral("Segoe Script"), QStringLiteral("Tahoma"),
                QStringLiteral("Georgia")}),
      alphabet(QStringLiteral("wertyupasdfghjkzxcvbnm8765432QWERTYUPASDFGHJKZXCVBNM2345678"))
{
    ui->setupUi(this);
    generateCode();
}

VerifyControl::~VerifyControl()
{
    delete ui;
}

QString VerifyControl::getCode() const
{
    return code;
}

// The seed is the millisecond within the current minute, from 0 to 59999. For example, second 7 at
// 250 ms gives 7250. Two calls in the same millisecond give the same sequence.
quint32 VerifyControl::timeSeed()
{
    const QTime now = QTime::currentTime();
    return quint32(now.msec() + 1000 * now.second());
}

void VerifyControl::generateCode()
{
    QRandomGenerator gen(timeSeed());
    QString next;
    for (int i = 0; i < codeLength; ++i)
        next.append(alphabet.at(int(gen.generate() % quint32(alphabet.size()))));
    code = next;
    update();
}

void VerifyControl::paintEvent(QPaintEvent *)
{
    // Only the look is random; the characters are the stored code.
    QRandomGenerator gen(timeSeed());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    for (int i = 0; i < code.size(); ++i) {
        const QColor color = colors.at(int(gen.generate() % quint32(colors.size())));
        const QString family = families.at(int(gen.generate() % quint32(families.size())));
        // Italic and weight each come from the lowest bit of their own draw. The text of a cell
        // stays the stored character whatever the styling.
        const bool italic = (gen.generate() & 1) == 0;
        const int weight = (gen.generate() & 1) == 1 ? QFont::Normal : QFont::Bold;
        painter.setPen(color);
        painter.setFont(QFont(family, pointSize, weight, italic));
        painter.drawText(QRectF(i * cellWidth, 0, cellWidth, height()), QString(code.at(i)), QTextOption());
    }
}

void VerifyControl::mousePressEvent(QMouseEvent *)
{
    generateCode();
}
