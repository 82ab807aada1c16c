#ifndef VAKNEWSLISTCONTROL_H
#define VAKNEWSLISTCONTROL_H

#include "zubcontrols_global.h"

#include <QStringList>
#include <QWidget>

class QMenu;
class QTableWidget;
class QTableWidgetItem;
class QTextDocument;

namespace Ui {
class VakNewsListControl;
}

// The notices page of the bottom tab area: the service's latest notices as title, one line
// of plain text and time, the full notice as the tooltip. A right-click copies the text of
// the current cell, or a telephone-like number or an e-mail address found in it.
class ZUBCONTROLS_EXPORT VakNewsListControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NoticeLimit = 10;

    explicit VakNewsListControl(QWidget *parent = nullptr);
    ~VakNewsListControl() override;

    // Replaces every row with the server's notices.
    void loadNews();

    QTableWidget *table() const;
    QMenu *contextMenu() const { return menu; }

    // Runs of five or more digits and hyphens.
    static QStringList findNumbers(const QString &text);
    static QStringList findEmails(const QString &text);
    // The notice time as sent, "yyyy-MM-dd hh:mm:ss" without any zone conversion; empty
    // when it does not match "yyyy-MM-ddThh:mm:ss.zzzZ".
    static QString noticeTime(const QString &createtime);

    // Connected to every copy action: puts the action's text on the clipboard.
    void on_popupitem_clicked(bool checked);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QTableWidgetItem *htmlToPlainText(const QString &text);
    static QStringList collectMatches(const QString &pattern, const QString &text);

    Ui::VakNewsListControl *ui;
    QMenu *menu;
    QTextDocument *converter;
};

#endif // VAKNEWSLISTCONTROL_H
