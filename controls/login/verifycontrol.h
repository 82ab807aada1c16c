#ifndef VERIFYCONTROL_H
#define VERIFYCONTROL_H

#include "zubcontrols_global.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ui {
class VerifyControl;
}

// The captcha of the login dialog: four characters drawn in random colours, families and
// styles into 14-pixel cells. A click gives a new code; the dialog compares the entry with
// getCode() without regard to letter case.
class ZUBCONTROLS_EXPORT VerifyControl : public QWidget
{
    Q_OBJECT
public:
    explicit VerifyControl(QWidget *parent = nullptr);
    ~VerifyControl() override;

    QString getCode() const;
    void generateCode();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static quint32 timeSeed();

    Ui::VerifyControl *ui;
    int codeLength;
    int cellWidth;
    int pointSize;
    QList<QColor> colors;
    QStringList families;
    QString code;
    QString alphabet;
};

#endif // VERIFYCONTROL_H
