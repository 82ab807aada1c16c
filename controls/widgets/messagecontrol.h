#ifndef MESSAGECONTROL_H
#define MESSAGECONTROL_H

#include "zubcontrols_global.h"

#include <QWidget>

namespace Ui {
class MessageControl;
}

// A message table (title, content, sender, date, time) kept by the library; nothing fills it.
class ZUBCONTROLS_EXPORT MessageControl : public QWidget
{
    Q_OBJECT
public:
    explicit MessageControl(QWidget *parent = nullptr);
    ~MessageControl() override;

    Ui::MessageControl *ui;
};

#endif // MESSAGECONTROL_H
