/*
 * Constructs the withdrawal-reply record, which only takes its parent, and copies its eight fields
 * into the plain View.
 */
#include "vakoutflow.h"

VakOutflow::VakOutflow(QObject *source) : QObject(source) {}

void VakOutflowView::toView(VakOutflow *outflow)
{
    if (!outflow)
        return;
    __v = outflow->__v;
    _id = outflow->_id;
    amount = outflow->amount;
    created = outflow->created;
    Operator = outflow->Operator;
    payee = outflow->payee;
    payer = outflow->payer;
    type = outflow->type;
}
