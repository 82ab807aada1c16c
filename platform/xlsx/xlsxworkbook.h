#ifndef XLSXWORKBOOK_H
#define XLSXWORKBOOK_H

#include <QString>

#include <map>
#include <utility>

// A workbook of one sheet holding column widths and text cells, written in one go by saveAs.
// Rows and columns count from 1, as the sheet itself addresses them. Every cell is stored as
// text: a value such as "=SUM(A1:A9)" or "+86 21" stays the characters typed, never a formula
// or a number.
class XlsxWorkbook
{
public:
    // Width in character units of the sheet's default font.
    void setColumnWidth(int column, double width);
    void writeText(int row, int column, const QString &text);

    // Writes the workbook under a temporary name in the target's folder and renames it over
    // fileName only once it is complete, so a failed save (missing folder, no permission,
    // full disk) leaves no partial file under that name and an older file there untouched.
    // On failure returns false and, when error is given, a short technical reason.
    bool saveAs(const QString &fileName, QString *error = nullptr) const;

private:
    std::map<int, double> widths;
    std::map<std::pair<int, int>, QString> cells;
};

#endif // XLSXWORKBOOK_H
