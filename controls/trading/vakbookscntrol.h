#ifndef VAKBOOKSCNTROL_H
#define VAKBOOKSCNTROL_H

#include "zubcontrols_global.h"

#include "pqwidget.h"
#include "vakbooks.h"

#include <QDate>
#include <QString>

class PageRead;
class QTableWidget;

namespace Ui {
class VakBooksCntrol;
}

// The fund-flow page of the bottom tab area: the account's fund movements for the date range
// that the area's search bar sends. The list is read off the window's thread; meanwhile the page
// says it is reading. A list that could not be read says so above the empty table and is read
// again when the service answers again (and at each search, which every switch to the page sends).
class ZUBCONTROLS_EXPORT VakBooksCntrol : public PQWidget
{
    Q_OBJECT

public:
    explicit VakBooksCntrol(QWidget *parent = nullptr);
    ~VakBooksCntrol() override;

    void afterShown() override;
    void setBegin(const QString &begin);
    void setEnd(const QString &end);
    QString getBegin() const { return begin; }
    QString getEnd() const { return end; }
    QTableWidget *table() const;

    // An amount with at most five decimals and no trailing zeros: 12.5, 3, 100, 0.
    static QString formatMoney(double value);

public slots:
    // begin and end (exclusive) become the range; the page size and index are not used.
    void onSearchCondictionChange(QDate begin, QDate end, int pageSize, int pageIndex);

private:
    void loadBooks();
    void showBooks(const QList<VakBooksView> &books, bool loaded);
    void onServiceAnswering();

    Ui::VakBooksCntrol *ui;
    QString begin;
    QString end;
    PageRead *booksRead;
    // Whether the last read of the list was answered; nothing read yet counts as answered.
    bool booksLoaded = true;
};

#endif // VAKBOOKSCNTROL_H
