#ifndef DEBUGMESSAGEDIALOG_H
#define DEBUGMESSAGEDIALOG_H

#include "zubcontrols_global.h"

#include <QDialog>
#include <QStringList>

class QGridLayout;
class QPushButton;
class QTextBrowser;

// A small window with the latest lines of the client's debug broadcast, newest first: the
// new line and up to five earlier ones. Closing it stops the lines; it is not deleted.
class ZUBCONTROLS_EXPORT DebugMessageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DebugMessageDialog(QWidget *parent = nullptr);

    QStringList lines; // oldest first
    int maxLines;      // earlier lines kept when a new one arrives

public slots:
    void onMessage(QString msg);
    void on_pushButton_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QGridLayout *gridLayout;
    QPushButton *pushButton;
    QTextBrowser *textBrowser;
};

#endif // DEBUGMESSAGEDIALOG_H
