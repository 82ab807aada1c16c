#include "vakbooks.h"

VakBooks::VakBooks(QObject *source) : QObject(source) {}

void VakBooksView::toView(VakBooks *books)
{
    if (!books)
        return;
    id = books->id;
    remark = books->remark;
    type = books->type;
    amount = books->amount;
    created = books->created;
    // Rounding noise of the server just below zero is still shown as it is; a real negative
    // balance is shown as 0.
    balance = books->balance < -0.0000009 ? 0.0 : books->balance;
}
