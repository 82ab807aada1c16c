#ifndef VAKBOOKSCNTROL_H
#define VAKBOOKSCNTROL_H

#include "zubcontrols_global.h"

#include "pqwidget.h"

#include <QDate>
#include <QString>

class QTableWidget;

namespace Ui {
class VakBooksCntrol;
}

// The fund-flow page of the bottom tab area: the account's fund movements for the date range
// that the area's search bar sends.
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

    Ui::VakBooksCntrol *ui;
    QString begin;
    QString end;
};

#endif // VAKBOOKSCNTROL_H
