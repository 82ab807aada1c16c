/*
 * Shows a list of edition radio buttons, one per entry of editionChoices, and two currency radio
 * buttons. The caller reads the public members accepted, selectedSystem and balanceType after the
 * frame has closed. afterShown builds the edition buttons, and each one is wired to a single slot
 * that reads the edition id back from the button's value. OK closes the window only when both
 * choices are set. A further button launches a separate configuration program from the application
 * folder, or reports the path it looked for.
 */
#include "vaksystemselector.h"
#include "ui_vaksystemselector.h"

#include "pqradiobutton.h"
#include "vaksystemhelper.h"
#include "zubcommon.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace {
// One list entry: the edition id, and whether its button starts checked.
struct EditionChoice
{
    VakSystem id;
    bool checked;
};

// The editions offered, top to bottom; the test edition itself is not among them.
const EditionChoice editionChoices[] = {
    {510000, true},  {100000, false}, {250000, false}, {310000, false}, {400000, false},
    {518000, false}, {330000, false}, {900000, false}, {341000, false}, {900001, false},
    {900002, false}, {200000, false}, {410001, false}, {550000, false}, {410000, false},
    {300000, false}, {900003, false}, {900004, false}, {900005, false}, {900006, false},
};
} // namespace

// balanceType is set by hand because setChecked on the CNY button does not emit clicked, so
// on_radioButtonCNY_clicked does not run for it.
VakSystemSelector::VakSystemSelector(QWidget *parent)
    : PQWidget(parent), accepted(false), selectedSystem(VakSystemNone), balanceType(-1), ui(new Ui::VakSystemSelector)
{
    ui->setupUi(this);
    setWindowTitle(tr("模拟系统工具"));
    ui->radioButtonCNY->setChecked(true);
    balanceType = 0;
}

VakSystemSelector::~VakSystemSelector()
{
    delete ui;
}

QString VakSystemSelector::configToolFileName()
{
    return QStringLiteral("MorvaneQuorinConfig.exe");
}

void VakSystemSelector::afterShown()
{
    loadSystem();
}

void VakSystemSelector::loadSystem()
{
    // Each call appends a full set of twenty buttons with stretch 0, so calling it twice gives
    // duplicates.
    for (const EditionChoice &choice : editionChoices)
        ui->verticalLayout->addWidget(buildSystemRadioButton(choice.id, choice.checked), 0);
}

PQRadioButton *VakSystemSelector::buildSystemRadioButton(VakSystem id, bool checked)
{
    // Created without a parent; addWidget in loadSystem gives the button its parent.
    auto *button = new PQRadioButton(nullptr);
    button->setText(VakSystemHelper::Instance->getSystemInnerName(id));
    button->value = id;
    if (checked) {
        button->setChecked(true);
        // The preselected entry also sets selectedSystem, so OK is accepted without a click.
        selectedSystem = id;
    }
    connect(button, &QAbstractButton::clicked, this, &VakSystemSelector::on_radioButton_build_clicked);
    return button;
}

void VakSystemSelector::on_pushButton_clicked()
{
    // While either choice is still unset (VakSystemNone or -1), the window stays open.
    if (selectedSystem != VakSystemNone && balanceType != -1) {
        accepted = true;
        close();
    } else {
        accepted = false;
    }
}

void VakSystemSelector::on_radioButtonCNY_clicked(bool checked)
{
    if (checked)
        balanceType = 0;
}

void VakSystemSelector::on_radioButtonUSD_clicked(bool checked)
{
    if (checked)
        balanceType = 1;
}

void VakSystemSelector::on_radioButton_build_clicked(bool checked)
{
    // sender() is the clicked edition button. Unchecked calls and senders of any other type are
    // ignored.
    auto *button = qobject_cast<PQRadioButton *>(sender());
    if (!checked || !button)
        return;
    selectedSystem = button->value.toInt();
}

void VakSystemSelector::on_pushButtonSystemConfig_clicked()
{
    const QString path = ZubCommon::Instance->applicationDir + QLatin1Char('/') + configToolFileName();
    if (QFileInfo(path).isFile()) {
        // The tool runs on its own; the selector neither waits for it nor reads anything back.
        QProcess::startDetached(QDir::toNativeSeparators(path), QStringList());
        return;
    }
    QMessageBox::information(nullptr, tr("出错啦"), tr("文件丢失\n") + path, QMessageBox::Ok);
}
