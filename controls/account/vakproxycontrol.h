#ifndef VAKPROXYCONTROL_H
#define VAKPROXYCONTROL_H

#include "zubcontrols_global.h"

#include <QNetworkProxy>
#include <QWidget>

namespace Ui {
class VakProxyControl;
}

// A small form on which the user chooses a network proxy: none, the local debugging proxy,
// or an HTTP proxy with host, port, account and password. "确定" builds the proxy value
// from the inputs; the form applies it nowhere itself.
class ZUBCONTROLS_EXPORT VakProxyControl : public QWidget
{
    Q_OBJECT
public:
    explicit VakProxyControl(QWidget *parent = nullptr);
    ~VakProxyControl() override;

    void showProxy(const QString &host, int port, const QString &account, const QString &password);
    // The proxy built by the last accepted "确定"; no proxy settings before that.
    QNetworkProxy proxy() const { return currentProxy; }

private slots:
    void on_comboBoxType_currentIndexChanged(int index);
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    Ui::VakProxyControl *ui;
    QNetworkProxy currentProxy;
};

#endif // VAKPROXYCONTROL_H
