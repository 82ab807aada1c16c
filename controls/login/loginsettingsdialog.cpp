#include "loginsettingsdialog.h"
#include "ui_loginsettingsdialog.h"

#include "basedialog.h"

LoginSettingsDialog::LoginSettingsDialog(QWidget *parent) : QDialog(parent), ui(new Ui::LoginSettingsDialog)
{
    ui->setupUi(this);
    {
        BaseDialog frame(nullptr);
        frame.AddChildDialog(this);
        frame.SetButtonsVisableFlags(BaseDialog::PartMin | BaseDialog::PartTitle | BaseDialog::PartIcon);
        // The dialog sits inside the frame, so closing it must close the frame as well.
        connect(this, &QDialog::finished, &frame, &QWidget::close);
        frame.exec();
        // The frame goes with this block; the dialog is not its child to delete.
        setParent(nullptr);
    }
    close();
}

LoginSettingsDialog::~LoginSettingsDialog()
{
    delete ui;
}

void LoginSettingsDialog::on_pushButtonCancel_clicked()
{
    close();
}
