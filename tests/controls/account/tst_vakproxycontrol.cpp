// The proxy form: the proxy each choice and input builds, the refusals, and that the
// password is neither shown nor written anywhere.

#include "accounttestsupport.h"
#include "readabilitycheck.h"

#include "../../utility/messagecapture.h"

#include <vakproxycontrol.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>

#include <memory>

using namespace accounttest;

// Drives a VakProxyControl only through its child widgets, looked up by object name with part<>,
// and checks the QNetworkProxy that proxy() returns afterwards.
class tst_VakProxyControl : public QObject
{
    Q_OBJECT

private slots:
    void accept_data();
    void accept();
    void choices();
    void showProxy_data();
    void showProxy();
    void cancelKeepsProxy();
    void passwordStaysSecret();
    void rendering();
};

void tst_VakProxyControl::accept_data()
{
    QTest::addColumn<int>("choice"); // -1 keeps the form as built
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("error");
    // The expected QNetworkProxy::ProxyType as an int, or -2 when the click must leave proxy()
    // equal to what it was before.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<int>("proxyPort");

    // -2 matches no QNetworkProxy::ProxyType value, so it cannot be mistaken for a real expected
    // type; accept() tests for it literally.
    const int untouched = -2;
    // accept() compares against the same literal, so the two spellings must stay identical or the
    // marker would be typed into the fields.
    const QString keep = QStringLiteral("<keep>");
    // With no choice made and no field typed, the form's own empty host is refused first.
    QTest::newRow("fresh form") << -1 << keep << keep << "主机地址不能为空" << untouched << "" << 0;
    // Three spaces count as empty, so the host is trimmed before the emptiness check.
    QTest::newRow("blank host") << 0 << "   "
                                << "8080"
                                << "主机地址不能为空" << untouched << "" << 0;
    // A port that does not parse gets the integer message, ahead of any range check.
    QTest::newRow("letters in port") << 0 << "proxy.local"
                                     << "80a"
                                     << "端口必须为整数" << untouched << "" << 0;
    QTest::newRow("empty port") << 0 << "proxy.local"
                                << ""
                                << "端口必须为整数" << untouched << "" << 0;
    QTest::newRow("port 0") << 0 << "proxy.local"
                            << "0"
                            << "端口必须在1到65535之间" << untouched << "" << 0;
    // "-1" parses as an integer, so it reaches the range check rather than the integer one.
    QTest::newRow("negative port") << 0 << "proxy.local"
                                   << "-1"
                                   << "端口必须在1到65535之间" << untouched << "" << 0;
    QTest::newRow("port 70000") << 0 << "proxy.local"
                                << "70000"
                                << "端口必须在1到65535之间" << untouched << "" << 0;
    // Both ends of 1..65535 are accepted; 0 and 70000 above fall just outside them.
    QTest::newRow("port 1") << 0 << "proxy.local"
                            << "1"
                            << "" << int(QNetworkProxy::HttpProxy) << "proxy.local" << 1;
    QTest::newRow("port 65535") << 0 << "proxy.local"
                                << "65535"
                                << "" << int(QNetworkProxy::HttpProxy) << "proxy.local" << 65535;
    QTest::newRow("host trimmed") << 0 << "  10.0.0.8 "
                                  << "3128"
                                  << "" << int(QNetworkProxy::HttpProxy) << "10.0.0.8" << 3128;
    QTest::newRow("fiddler") << 1 << keep << keep << "" << int(QNetworkProxy::HttpProxy) << "127.0.0.1" << 8888;
    // Choice 2 yields NoProxy without validating the fields, so "abc" as the port is not refused.
    QTest::newRow("none, whatever the fields hold") << 2 << "proxy.local"
                                                    << "abc"
                                                    << "" << int(QNetworkProxy::NoProxy) << "" << 0;
}

void tst_VakProxyControl::accept()
{
    QFETCH(int, choice);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, error);
    QFETCH(int, type);
    QFETCH(QString, proxyHost);
    QFETCH(int, proxyPort);

    VakProxyControl form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Taken before any input so that refused rows can show the click changed nothing.
    const QNetworkProxy before = form.proxy();
    if (choice >= 0)
        part<QComboBox>(&form, "comboBoxType")->setCurrentIndex(choice);
    // Fields are typed after the choice, which fills or empties them.
    if (choice == 2) {
        // Switching to index 0 empties the fields, and index 2 keeps them, so the row's values are
        // typed under choice 0 before returning to 2.
        part<QComboBox>(&form, "comboBoxType")->setCurrentIndex(0);
        part<QLineEdit>(&form, "lineEditHost")->setText(host);
        part<QLineEdit>(&form, "lineEditPort")->setText(port);
        part<QComboBox>(&form, "comboBoxType")->setCurrentIndex(2);
    } else {
        if (host != QLatin1String("<keep>"))
            part<QLineEdit>(&form, "lineEditHost")->setText(host);
        if (port != QLatin1String("<keep>"))
            part<QLineEdit>(&form, "lineEditPort")->setText(port);
    }
    // Typed after the choice because choosing Fiddler clears the account and password fields.
    part<QLineEdit>(&form, "lineEditAcc")->setText(QStringLiteral("acc01"));
    part<QLineEdit>(&form, "lineEditPsw")->setText(QStringLiteral("pw-Secret-9"));
    QTest::mouseClick(part<QPushButton>(&form, "pushButtonOK"), Qt::LeftButton);

    QCOMPARE(part<QLabel>(&form, "labelError")->text(), error);
    // A refused form stays visible with its message; an accepted one hides with an empty message.
    QCOMPARE(form.isVisible(), !error.isEmpty());
    if (type == -2) {
        QCOMPARE(form.proxy(), before);
        return;
    }
    QCOMPARE(int(form.proxy().type()), type);
    QCOMPARE(form.proxy().hostName(), proxyHost);
    QCOMPARE(int(form.proxy().port()), proxyPort);
    // Only an HTTP proxy carries the account; a NoProxy result must hold no user or password even
    // though both fields were filled.
    const bool withAccount = type == QNetworkProxy::HttpProxy;
    QCOMPARE(form.proxy().user(), withAccount ? QStringLiteral("acc01") : QString());
    QCOMPARE(form.proxy().password(), withAccount ? QStringLiteral("pw-Secret-9") : QString());
}

void tst_VakProxyControl::choices()
{
    VakProxyControl form;
    auto *type = part<QComboBox>(&form, "comboBoxType");
    auto *host = part<QLineEdit>(&form, "lineEditHost");
    auto *port = part<QLineEdit>(&form, "lineEditPort");
    auto *detail = part<QWidget>(&form, "widgetDetail");
    QCOMPARE(type->count(), 3);
    QCOMPARE(type->itemText(0), QStringLiteral("自定义"));
    QCOMPARE(type->itemText(1), QStringLiteral("Fiddler"));
    QCOMPARE(type->itemText(2), QStringLiteral("无"));
    // The form starts on the custom choice with its detail widget enabled.
    QCOMPARE(type->currentIndex(), 0);
    QVERIFY(detail->isEnabled());

    part<QLineEdit>(&form, "lineEditAcc")->setText(QStringLiteral("acc01"));
    part<QLineEdit>(&form, "lineEditPsw")->setText(QStringLiteral("pw"));
    type->setCurrentIndex(1);
    QCOMPARE(host->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(port->text(), QStringLiteral("8888"));
    QCOMPARE(part<QLineEdit>(&form, "lineEditAcc")->text(), QString());
    QCOMPARE(part<QLineEdit>(&form, "lineEditPsw")->text(), QString());
    type->setCurrentIndex(2);
    QVERIFY(!detail->isEnabled());
    QCOMPARE(host->text(), QStringLiteral("127.0.0.1")); // kept while disabled
    // Returning to the custom choice empties host and port rather than keeping Fiddler's values.
    type->setCurrentIndex(0);
    QVERIFY(detail->isEnabled());
    QCOMPARE(host->text(), QString());
    QCOMPARE(port->text(), QString());
}

void tst_VakProxyControl::showProxy_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("shownHost");
    QTest::addColumn<QString>("shownPort");

    QTest::newRow("host and port") << "proxy.local" << 8080 << 0 << "proxy.local"
                                   << "8080";
    // A port of 0 or a blank host selects the third choice and leaves both fields empty.
    QTest::newRow("port 0") << "proxy.local" << 0 << 2 << ""
                            << "";
    QTest::newRow("blank host") << "  " << 8080 << 2 << ""
                                << "";
}

void tst_VakProxyControl::showProxy()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, choice);
    QFETCH(QString, shownHost);
    QFETCH(QString, shownPort);

    VakProxyControl form;
    form.showProxy(host, port, QStringLiteral("acc"), QStringLiteral("pw"));
    QCOMPARE(part<QComboBox>(&form, "comboBoxType")->currentIndex(), choice);
    QCOMPARE(part<QLineEdit>(&form, "lineEditHost")->text(), shownHost);
    QCOMPARE(part<QLineEdit>(&form, "lineEditPort")->text(), shownPort);
    // The detail widget is enabled only for the custom choice.
    QCOMPARE(part<QWidget>(&form, "widgetDetail")->isEnabled(), choice == 0);
}

void tst_VakProxyControl::cancelKeepsProxy()
{
    VakProxyControl form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    part<QComboBox>(&form, "comboBoxType")->setCurrentIndex(1);
    QTest::mouseClick(part<QPushButton>(&form, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(form.proxy().port(), quint16(8888));

    // The form is shown again after OK hid it; only the combo is changed, and Cancel must not
    // apply that change.
    form.show();
    part<QComboBox>(&form, "comboBoxType")->setCurrentIndex(2);
    QTest::mouseClick(part<QPushButton>(&form, "pushButtonCancel"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.proxy().type(), QNetworkProxy::HttpProxy);
    QCOMPARE(form.proxy().port(), quint16(8888));
}

void tst_VakProxyControl::passwordStaysSecret()
{
    const QString secret = QStringLiteral("pw-Secret-9");
    // Created before the form so that messages emitted during construction are captured too.
    auto capture = std::make_unique<MessageCapture>();
    VakProxyControl form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *password = part<QLineEdit>(&form, "lineEditPsw");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    part<QLineEdit>(&form, "lineEditHost")->setText(QStringLiteral("proxy.local"));
    // 99999 is refused first, so messages from the refusal path are checked as well as those from
    // the later accept with 3128.
    part<QLineEdit>(&form, "lineEditPort")->setText(QStringLiteral("99999"));
    password->setText(secret);
    QTest::mouseClick(part<QPushButton>(&form, "pushButtonOK"), Qt::LeftButton);
    part<QLineEdit>(&form, "lineEditPort")->setText(QStringLiteral("3128"));
    QTest::mouseClick(part<QPushButton>(&form, "pushButtonOK"), Qt::LeftButton);
    const QStringList lines = capture->captured();
    // Capture ends here, before any QVERIFY2 below prints a line.
    capture.reset();
    // The accepted proxy does hold the secret, so its absence from the captured lines is
    // meaningful.
    QCOMPARE(form.proxy().password(), secret);
    for (const QString &line : lines)
        QVERIFY2(!line.contains(secret), qPrintable(line));
    // Nothing on screen shows it either.
    QVERIFY(password->displayText() != secret);
}

void tst_VakProxyControl::rendering()
{
    // The style object sets the application style for the rest of this function.
    ZubTest::ApplicationStyle style;
    VakProxyControl form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    part<QLineEdit>(&form, "lineEditHost")->setText(QStringLiteral("proxy.local"));
    // Port 70000 is refused, so the screen is rendered with the range message showing.
    part<QLineEdit>(&form, "lineEditPort")->setText(QStringLiteral("70000"));
    part<QLineEdit>(&form, "lineEditAcc")->setText(QStringLiteral("acc01"));
    part<QLineEdit>(&form, "lineEditPsw")->setText(QStringLiteral("secret"));
    QTest::mouseClick(part<QPushButton>(&form, "pushButtonOK"), Qt::LeftButton);
    ZubTest::renderScreen(&form, QStringLiteral("proxy-port-refused"));
    ZUB_VERIFY_READABLE(&form);
}

QTEST_MAIN(tst_VakProxyControl)
#include "tst_vakproxycontrol.moc"
