#ifndef PCLICKLABEL_H
#define PCLICKLABEL_H

#include "zubcontrols_global.h"

#include <QLabel>

// A link-like label that reports the release of any mouse button.
class ZUBCONTROLS_EXPORT PCLickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PCLickLabel(QWidget *parent = nullptr);

signals:
    void OnClick();

protected:
    void mouseReleaseEvent(QMouseEvent *ev) override;
};

#endif // PCLICKLABEL_H
