#ifndef XLSXREADER_H
#define XLSXREADER_H

// Reads a workbook back with a real reader, openpyxl of the system Python, for tests that
// check what a written workbook holds.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace xlsxtest {

struct Cell
{
    QString value;
    QString type; // openpyxl's data type: "s" text, "n" number, "f" formula, ...
};

struct Content
{
    QString error; // empty when the workbook was read
    QStringList sheets;
    QMap<int, double> widths;          // by column, from 1
    QMap<QPair<int, int>, Cell> cells; // by (row, column), from 1
};

inline Content read(const QString &path)
{
    Content content;
    QProcess reader;
    reader.start(QStringLiteral(ZUB_PYTHON3), {QStringLiteral(ZUB_XLSX_READER), path});
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        content.error = QStringLiteral("reader failed: %1 %2")
                            .arg(reader.errorString(), QString::fromUtf8(reader.readAllStandardError()));
        return content;
    }
    const QJsonObject root = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    for (const QJsonValue &s : root.value(QStringLiteral("sheets")).toArray())
        content.sheets << s.toString();
    const QJsonObject widths = root.value(QStringLiteral("widths")).toObject();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        content.widths.insert(it.key().toInt(), it.value().toDouble());
    for (const QJsonValue &v : root.value(QStringLiteral("cells")).toArray()) {
        const QJsonArray c = v.toArray();
        content.cells.insert({c.at(0).toInt(), c.at(1).toInt()}, Cell{c.at(2).toString(), c.at(3).toString()});
    }
    return content;
}

} // namespace xlsxtest

#endif // XLSXREADER_H
