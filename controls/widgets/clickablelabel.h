#ifndef CLICKABLELABEL_H
#define CLICKABLELABEL_H

#include "zubcontrols_global.h"

#include <QLabel>

// A label that reports presses of any mouse button.
class ZUBCONTROLS_EXPORT ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

#endif // CLICKABLELABEL_H
