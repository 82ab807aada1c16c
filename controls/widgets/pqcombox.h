#ifndef PQCOMBOX_H
#define PQCOMBOX_H

#include "zubcontrols_global.h"

#include <QComboBox>

// A combo box that announces the opening of its list, so the owner can refill it just
// then and call RefreshPopup() to show the new items.
class ZUBCONTROLS_EXPORT PQCombox : public QComboBox
{
    Q_OBJECT
public:
    explicit PQCombox(QWidget *parent = nullptr);

    void showPopup() override;
    // Reopens the list without announcing it again.
    void RefreshPopup();

signals:
    void onShowPopup();
};

#endif // PQCOMBOX_H
