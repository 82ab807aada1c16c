/*
 * Hosts a page in a frameless, translucent dialog that paints its own shadow panel and title bar,
 * and handles dragging and maximising itself. The constructor builds the form, centres it, sets up
 * the title-bar icons through InitStyle and mirrors the window title into the title label.
 * AddMainControl puts the page in the body, follows its title and its onClose signal, and fixes
 * the frame's size around it. SetButtonsVisableFlags then picks which title-bar parts show.
 */
#include "basedialog.h"
#include "ui_basedialog.h"

#include "iconhelper.h"
#include "pqwidget.h"
#include "shadowpanel.h"
#include "zubcommon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

BaseDialog::BaseDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::BaseDialog), mousePressed(false), max(false), flagsMask(-1)
{
    ui->setupUi(this);
    centreOnDesktop(this);
    // The translucent background lets paintShadowPanel draw the shadow around the panel.
    setAttribute(Qt::WA_TranslucentBackground);
    InitStyle();
    flagsMask = -1;
    connect(this, &QWidget::windowTitleChanged, this, &BaseDialog::on_this_windowTitleChanged);
}

BaseDialog::~BaseDialog()
{
    delete ui;
}

void BaseDialog::InitStyle()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    // location starts as the current geometry, so a restore always has a rectangle to return to.
    location = geometry();
    max = false;
    mousePressed = false;
    // Double clicks on the title label reach eventFilter.
    ui->lab_Title->installEventFilter(this);
    IconHelper::Instance()->SetIcon(ui->btnMenu_Close, QChar(0xF00D), 10);
    IconHelper::Instance()->SetIcon(ui->btnMenu_Max, QChar(0xF096), 10);
    IconHelper::Instance()->SetIcon(ui->btnMenu_Min, QChar(0xF068), 10);
    IconHelper::Instance()->SetIcon(ui->btnMenu, QChar(0xF0C9), 10);
    // Without a ZubCommon instance, a fixed default glyph is used.
    const int mark = ZubCommon::Instance ? ZubCommon::Instance->getSystemTextIcon() : 0xF503;
    IconHelper::Instance()->SetIcon(ui->lab_Ico, QChar(mark), 12);
}

void BaseDialog::AddMainControl(PQWidget *widget)
{
    ui->mainLayout->addWidget(widget);
    setWindowTitle(widget->windowTitle());
    connect(widget, &QWidget::windowTitleChanged, this, &BaseDialog::on_cui_windowTitleChanged);
    // The page's onClose signal closes the frame.
    connect(widget, &PQWidget::onClose, this, &BaseDialog::on_btnMenu_Close_clicked);
    // Lay the title bar out first, so its label has the height it will be shown with and
    // the page gets exactly its own size inside the fixed frame.
    layout()->activate();
    ui->widget_title->layout()->activate();
    // The frame is the page plus the title label's height plus 18 pixels, and 18 pixels wider: a
    // 400x300 page under a 30-pixel title gives 418x348.
    setFixedHeight(widget->height() + ui->lab_Title->height() + 18);
    setFixedWidth(widget->width() + 18);
}

void BaseDialog::AddChildDialog(QDialog *dialog)
{
    ui->mainLayout->addWidget(dialog);
    setWindowTitle(dialog->windowTitle());
    connect(dialog, &QWidget::windowTitleChanged, this, &BaseDialog::on_cui_windowTitleChanged);
}

void BaseDialog::SetButtonsVisableFlags(int flags)
{
    // For example, flags 5 (PartMin | PartTitle) shows the minimise button and the title and hides
    // the maximise button, the menu button and the icon.
    const int m = flags & flagsMask;
    ui->btnMenu_Min->setVisible(m & PartMin);
    ui->btnMenu_Max->setVisible(m & PartMax);
    ui->lab_Title->setVisible(m & PartTitle);
    ui->btnMenu->setVisible(m & PartMenu);
    ui->lab_Ico->setVisible(m & PartIcon);
}

void BaseDialog::on_this_windowTitleChanged(const QString &text)
{
    ui->lab_Title->setText(text);
}

void BaseDialog::on_cui_windowTitleChanged(const QString &txet)
{
    setWindowTitle(txet);
}

bool BaseDialog::eventFilter(QObject *obj, QEvent *event)
{
    // A double click on the title label toggles maximise, but only while the maximise button
    // shows; all other events pass on.
    if (event->type() == QEvent::MouseButtonDblClick && ui->btnMenu_Max->isVisible()) {
        on_btnMenu_Max_clicked();
        return true;
    }
    return QDialog::eventFilter(obj, event);
}

void BaseDialog::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        mousePressed = true;
        // The offset between the cursor and the window's corner is kept, so the window follows the
        // cursor without jumping.
        mousePoint = e->globalPos() - pos();
        e->accept();
    }
}

void BaseDialog::mouseReleaseEvent(QMouseEvent *)
{
    mousePressed = false;
}

void BaseDialog::mouseMoveEvent(QMouseEvent *e)
{
    // A maximised frame cannot be dragged.
    if (mousePressed && e->buttons() != Qt::NoButton && !max) {
        move(e->globalPos() - mousePoint);
        e->accept();
    }
}

void BaseDialog::paintEvent(QPaintEvent *)
{
    paintShadowPanel(this);
}

void BaseDialog::on_btnMenu_Close_clicked()
{
    close();
}

void BaseDialog::on_btnMenu_Min_clicked()
{
    showMinimized();
}

void BaseDialog::on_btnMenu_Max_clicked()
{
    if (max) {
        setGeometry(location);
        IconHelper::Instance()->SetIcon(ui->btnMenu_Max, QChar(0xF096), 10);
        ui->btnMenu_Max->setToolTip(tr("最大化"));
    } else {
        // The current geometry is saved before the window fills the primary screen's available
        // area, so a restore can return to it.
        location = geometry();
        setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        IconHelper::Instance()->SetIcon(ui->btnMenu_Max, QChar(0xF079), 10);
        ui->btnMenu_Max->setToolTip(tr("还原"));
    }
    max = !max;
}
