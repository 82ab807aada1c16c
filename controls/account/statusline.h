#ifndef STATUSLINE_H
#define STATUSLINE_H

class QLabel;
class QString;

// Shows `text` in a page's status line. Qt breaks Chinese text between any two characters; a text
// wider than the label is broken here only after its commas instead, so each phrase stands whole,
// and the label asks for the height its lines need. The text is laid out again whenever the
// label's width changes.
void showStatus(QLabel *label, const QString &text);

#endif // STATUSLINE_H
