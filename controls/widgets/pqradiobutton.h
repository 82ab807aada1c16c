#ifndef PQRADIOBUTTON_H
#define PQRADIOBUTTON_H

#include "zubcontrols_global.h"

#include <QRadioButton>
#include <QVariant>

// A radio button that carries the value of its choice (the edition selector stores the
// edition id here).
class ZUBCONTROLS_EXPORT PQRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit PQRadioButton(QWidget *parent = nullptr);

    QVariant value;
};

#endif // PQRADIOBUTTON_H
