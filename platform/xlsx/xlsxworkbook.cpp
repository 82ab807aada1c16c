#include "xlsxworkbook.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void XlsxWorkbook::setColumnWidth(int column, double width)
{
    widths[column] = width;
}

void XlsxWorkbook::writeText(int row, int column, const QString &text)
{
    cells[{row, column}] = text;
}

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Fills one sheet; the first libxlsxwriter error ends it.
lxw_error fillSheet(lxw_worksheet *sheet, const std::map<int, double> &widths,
                    const std::map<std::pair<int, int>, QString> &cells)
{
    for (const auto &w : widths) {
        if (w.first < 1)
            return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        const auto col = lxw_col_t(w.first - 1);
        if (lxw_error e = worksheet_set_column(sheet, col, col, w.second, nullptr))
            return e;
    }
    for (const auto &c : cells) {
        if (c.first.first < 1 || c.first.second < 1)
            return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        // A string cell: its text is never read as a formula, a number or a date.
        const QByteArray utf8 = c.second.toUtf8();
        if (lxw_error e = worksheet_write_string(sheet, lxw_row_t(c.first.first - 1), lxw_col_t(c.first.second - 1),
                                                 utf8.constData(), nullptr))
            return e;
    }
    return LXW_NO_ERROR;
}

} // namespace

bool XlsxWorkbook::saveAs(const QString &fileName, QString *error) const
{
    const QFileInfo target(fileName);
    if (fileName.isEmpty() || target.fileName().isEmpty())
        return fail(error, QStringLiteral("no file name"));
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(error, QStringLiteral("folder does not exist: %1").arg(folder));
    if (target.isDir())
        return fail(error, QStringLiteral("a folder has that name: %1").arg(fileName));

    // The temporary file reserves a unique name beside the target; libxlsxwriter then
    // writes the workbook there. It is removed again whenever the save does not complete.
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temp.open())
        return fail(error, temp.errorString());
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QString tempName = temp.fileName();
    temp.close();
    const QByteArray tempPath = QFile::encodeName(tempName);

    lxw_workbook *book = workbook_new(tempPath.constData());
    if (!book)
        return fail(error, QStringLiteral("cannot create the workbook"));
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_error result = sheet ? fillSheet(sheet, widths, cells) : LXW_ERROR_MEMORY_MALLOC_FAILED;
    // Closing writes the file and frees the workbook, also after an error above.
    const lxw_error closed = workbook_close(book);
    if (result == LXW_NO_ERROR)
        result = closed;
    if (result != LXW_NO_ERROR)
        return fail(error, QString::fromUtf8(lxw_strerror(result)));

    // rename() replaces an existing file in one step, so readers see the old or the new workbook.
    if (std::rename(tempPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}
