#ifndef PQTABLEWIDGETBUTTON_H
#define PQTABLEWIDGETBUTTON_H

#include "zubcontrols_global.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class QPushButton;
class QTimer;

namespace Ui {
class PQTableWidgetButton;
}

// The operation cell of an orders-table row: one button that offers the sale of an open
// position ("出售"), shows the order's state dimmed ("确认中", "出售中", "--"), or counts down
// to the order's expiry and then shows a closing text. It keeps six texts of its order and
// hands them back with its click, so the table confirms the sale of exactly that order.
// Whether a click is possible is the table's setEnabled; the button never disables itself.
class ZUBCONTROLS_EXPORT PQTableWidgetButton : public QWidget
{
    Q_OBJECT

public:
    explicit PQTableWidgetButton(QWidget *parent = nullptr);
    ~PQTableWidgetButton() override;

    void setOrderData(const QString &orderId, const QString &no, const QString &name, const QString &amount,
                      const QString &direction, const QString &expire);
    // Status 1 and sellable: the active look with "出售"; otherwise the dim look with "确认中"
    // (0), "出售中" (12) or "--".
    void setState(int status, bool sellable);
    // Shows base and counts down to the expiry from the first show on; endText once it passed.
    void setCountdown(const QString &base, const QString &endText);

    QPushButton *button() const;
    QString buttonText() const { return text; }
    bool isCountingDown() const;

    // The text of a countdown tick: expire is "yyyy-MM-dd HH:mm:ss" local time (a "+" and
    // what follows are ignored), now the server clock. A null result means "leave the text
    // as it is" (an expiry without a blank or a colon).
    static QString countdownText(const QString &expire, const QDateTime &now, const QString &base,
                                 const QString &endText);
    // The three looks: the form's, the active (sellable) one and the dim one.
    static QString formSheet();
    static QString activeSheet();
    static QString dimSheet();

signals:
    void onButtonClicked(QString orderId, QString no, QString name, QString amount, QString direction, QString expire);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onButtonClickedSlot(bool click);
    void onTimeOut();

private:
    void lookAgainSoon();

    Ui::PQTableWidgetButton *ui;
    QString orderId;
    QString no;
    QString name;
    QString amount;
    QString direction;
    QString expire;
    QTimer *timer;
    QString text;
    QString endText;
    bool firstShow = true;
    bool countdown = false;
    bool ticking = false; // counting since the first show
    // The expiry as read once from its text, and the seconds the button shows.
    static constexpr qint64 kNoSecondsShown = -(qint64(1) << 62);
    bool expiryCounts = false;
    bool expiryValid = false;
    qint64 expiryMs = 0;
    qint64 shownSeconds = kNoSecondsShown;
};

#endif // PQTABLEWIDGETBUTTON_H
