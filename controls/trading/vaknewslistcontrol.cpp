/*
 * Fills the notices table from ZubCommon's news list and offers a right-click menu for copying.
 * loadNews clears every row, fetches at most NoticeLimit notices and passes each field through
 * htmlToPlainText, which turns HTML into one line of plain text and keeps the raw text as the
 * tooltip. contextMenuEvent rebuilds the menu on each right-click from the current cell's text,
 * adding submenus for the numbers and e-mail addresses that collectMatches finds. Each action
 * carries its value in data(), and on_popupitem_clicked puts that value on the clipboard.
 */
#include "vaknewslistcontrol.h"
#include "ui_vaknewslistcontrol.h"

#include "tiletable.h"
#include "zubcommon.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QRegExp>
#include <QTextDocument>

VakNewsListControl::VakNewsListControl(QWidget *parent)
    : QWidget(parent), ui(new Ui::VakNewsListControl), menu(nullptr), converter(new QTextDocument)
{
    ui->setupUi(this);
    QTableWidget *t = ui->tableWidget;
    TileTable::setup(t);
    // Column 0 holds the notice id; it stays hidden but is still filled.
    t->setColumnHidden(0, true);
    // Title and time are shown whole; the content column shows a notice's first line, whole in its
    // tooltip, in the room that is left.
    TileTable::keepColumnsFitted(t, {{1, 180}, {3, 160}}, 2, {{3, QStringLiteral("  0000-00-00 00:00:00")}}, {2});
    // The menu is parented to this widget, so Qt deletes it; every right-click reuses it after
    // emptying it.
    menu = new QMenu(this);
}

VakNewsListControl::~VakNewsListControl()
{
    // The converter has no parent, so it has to be deleted here.
    delete converter;
    delete ui;
}

QTableWidget *VakNewsListControl::table() const
{
    return ui->tableWidget;
}

QString VakNewsListControl::noticeTime(const QString &createtime)
{
    // Only a string whose 'T' is at index 10, right after "yyyy-MM-dd", and which ends in 'Z' is
    // accepted; anything else yields an empty string.
    const int t = createtime.indexOf(QLatin1Char('T'));
    if (t != 10 || !createtime.endsWith(QLatin1Char('Z')))
        return QString();
    const QDate date = QDate::fromString(createtime.left(t), QStringLiteral("yyyy-MM-dd"));
    // mid() takes what lies between the 'T' and the trailing 'Z': for a 24-character string, t is
    // 10 and mid(11, 12) gives the 12 characters of "hh:mm:ss.zzz".
    const QTime time =
        QTime::fromString(createtime.mid(t + 1, createtime.size() - t - 2), QStringLiteral("hh:mm:ss.zzz"));
    // A well-shaped but impossible value, such as month 13, also yields an empty string.
    if (!date.isValid() || !time.isValid())
        return QString();
    // Shown as the server wrote it: the date and clock time are not converted.
    return QDateTime(date, time, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void VakNewsListControl::loadNews()
{
    QTableWidget *t = ui->tableWidget;
    // clearContents deletes the items and setRowCount(0) drops the rows, so a shorter new list
    // leaves no stale rows behind.
    t->clearContents();
    t->setRowCount(0);
    const QList<VakNewsView> notices = ZubCommon::Instance->getNewsList(NoticeLimit);
    t->setRowCount(notices.size());
    const QString lead = QStringLiteral("  ");
    for (int row = 0; row < notices.size(); ++row) {
        const VakNewsView &n = notices.at(row);
        t->setItem(row, 0, htmlToPlainText(n._id));
        t->setItem(row, 1, htmlToPlainText(lead + n.title));
        t->setItem(row, 2, htmlToPlainText(lead + n.content));
        t->setItem(row, 3, htmlToPlainText(lead + noticeTime(n.createtime)));
    }
    TileTable::fitColumns(t);
}

QTableWidgetItem *VakNewsListControl::htmlToPlainText(const QString &text)
{
    // setHtml replaces whatever the previous call left, so one document serves every cell.
    converter->setHtml(text);
    QString plain = converter->toPlainText();
    // Every kind of break becomes a space, the ends are trimmed and runs of spaces collapse to
    // one: "a\n\n b" becomes "a b".
    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
    plain.replace(QLatin1Char('\r'), QLatin1Char(' '));
    plain.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Paragraph and line separators of the document count as line breaks too.
    plain.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    plain.replace(QChar::LineSeparator, QLatin1Char(' '));
    plain = plain.trimmed();
    plain.replace(QRegExp(QStringLiteral("[ ]+")), QStringLiteral(" "));
    QTableWidgetItem *item = TileTable::centredItem(plain);
    // The tooltip keeps the unconverted text.
    item->setToolTip(text);
    return item;
}

QStringList VakNewsListControl::collectMatches(const QString &pattern, const QString &text)
{
    // Returns capture group 1 of each match, scanning left to right with no overlap.
    QRegExp rx(pattern, Qt::CaseSensitive);
    QStringList out;
    int pos = 0;
    while ((pos = rx.indexIn(text, pos)) != -1) {
        out << rx.cap(1);
        // Advances by at least one character, so a zero-length match cannot repeat at the same
        // position forever.
        pos += qMax(1, rx.matchedLength());
    }
    return out;
}

QStringList VakNewsListControl::findNumbers(const QString &text)
{
    // "call 010-12345" yields "010-12345"; "1234" is too short to match.
    return collectMatches(QStringLiteral("([\\d-]{5,})"), text);
}

QStringList VakNewsListControl::findEmails(const QString &text)
{
    // Local part: word characters and the listed symbols, with single dots between them. Then "@",
    // one or more dot-ended labels, and a final label that neither starts nor ends with a hyphen.
    return collectMatches(
        QStringLiteral("([\\w!#$%&'*+/=?^_`{|}~-]+(?:\\.[\\w!#$%&'*+/=?^_`{|}~-]+)*@(?:[\\w](?:[\\w-]*[\\w])?"
                       "\\.)+[\\w](?:[\\w-]*[\\w])?)"),
        text);
}

void VakNewsListControl::contextMenuEvent(QContextMenuEvent *event)
{
    // clear() removes the menu's own actions but not the submenus parented to it, so those direct
    // child menus are deleted by hand.
    menu->clear();
    // Submenus of the previous right-click go with it.
    const QList<QMenu *> old = menu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(old);
    QTableWidgetItem *item = ui->tableWidget->currentItem();
    // With no current cell, nothing is shown and the event is left unaccepted.
    if (!item)
        return;
    const QString text = item->text();
    QList<QAction *> actions;
    QAction *copyText = menu->addAction(tr("复制文字"));
    copyText->setData(text);
    actions << copyText;
    // An empty list adds no submenu, so "copy number" or "copy e-mail" appears only when something
    // was found.
    auto addSubmenu = [&](const QString &title, const QStringList &values) {
        if (values.isEmpty())
            return;
        auto *sub = new QMenu(title, menu);
        for (const QString &v : values) {
            QAction *a = sub->addAction(v);
            a->setData(v);
            actions << a;
        }
        menu->addMenu(sub);
    };
    addSubmenu(tr("复制号码"), findNumbers(text));
    addSubmenu(tr("复制邮箱"), findEmails(text));
    // Each action is deleted at the next right-click, and its connection goes with it.
    for (QAction *a : qAsConst(actions))
        connect(a, &QAction::triggered, this, &VakNewsListControl::on_popupitem_clicked);
    // exec() blocks until an action is chosen or the menu is dismissed; triggered fires during it.
    menu->exec(QCursor::pos());
    event->accept();
}

void VakNewsListControl::on_popupitem_clicked(bool checked)
{
    Q_UNUSED(checked)
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString text = action->data().toString();
    // An empty value, such as that of an empty cell, copies nothing and shows no notice.
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QMessageBox::information(this, tr("提示"), tr("已复制内容到粘贴板"), QMessageBox::Ok);
}
