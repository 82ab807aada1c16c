/*
 * Builds its layout by hand and subscribes to the client's debug broadcast in the constructor.
 * onMessage rebuilds the whole text on each line, newest at the top. closeEvent unsubscribes
 * before the base class handles the close.
 */
#include "debugmessagedialog.h"

#include "zubdebugmessagebroadcast.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QPushButton>
#include <QTextBrowser>

DebugMessageDialog::DebugMessageDialog(QWidget *parent) : QDialog(parent), maxLines(5)
{
    setObjectName(QStringLiteral("DebugMessageDialog"));
    resize(799, 378);
    setWindowTitle(tr("Dialog"));
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    pushButton = new QPushButton(this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setText(tr("Debug"));
    gridLayout->addWidget(pushButton, 0, 0);
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);\nfont: 11pt \"Arial\";"));
    gridLayout->addWidget(textBrowser, 1, 0);
    QMetaObject::connectSlotsByName(this);

    connect(ZubDebugMessageBroadCast::Instance, &ZubDebugMessageBroadCast::onMessage, this,
            &DebugMessageDialog::onMessage);
}

void DebugMessageDialog::onMessage(QString msg)
{
    // Trimming runs before the append. With maxLines 5 the list holds 6 entries after each
    // message: the new line plus five earlier ones.
    while (lines.size() > maxLines)
        lines.removeFirst();
    lines.append(msg);
    QString text;
    // The list is walked backwards, so the newest line comes first.
    for (int i = lines.size() - 1; i >= 0; --i)
        text += lines.at(i) + QLatin1Char('\n');
    textBrowser->setPlainText(text);
}

void DebugMessageDialog::on_pushButton_clicked()
{
    qDebug() << "Click";
}

// After this, lines stop arriving even if the same dialog is shown again; nothing here reconnects.
void DebugMessageDialog::closeEvent(QCloseEvent *event)
{
    disconnect(ZubDebugMessageBroadCast::Instance, &ZubDebugMessageBroadCast::onMessage, this,
               &DebugMessageDialog::onMessage);
    QDialog::closeEvent(event);
}
