/*
 * Tests the bridge between JSON text, variant maps and QObject properties. ToMap and ToMapList
 * parse text into maps. FillObj copies each key onto the QObject property of the same name,
 * converting by the property's type. ToJson writes the properties back as compact text. Record
 * starts each property at a value no fill row produces, so a test can tell a converted property
 * from an untouched one. Several tests pin the exact written text and the lossy cases, such as a
 * written text list returning as one item and a double returning as 0.
 */
#include "jsonhelper.h"
#include "messagecapture.h"

#include <QtTest>

// A record shaped like the data models' records: one property of every kind the bridge tells apart.
class Record : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QStringList tags MEMBER tags)
    Q_PROPERTY(double price MEMBER price)
public:
    // These starting values let the "unchanged" rows be told apart from a conversion to 0, false,
    // empty text or a new list.
    bool flag = true;
    int count = -1;
    QString name = QStringLiteral("old");
    QStringList tags = {QStringLiteral("keep")};
    double price = 1.5;
};

class TestJsonHelper : public QObject
{
    Q_OBJECT
private slots:
    void toMapOfObject();
    void toMapOfArrayKeepsOnlyStrings();
    void toMapOfUnparsableTextIsEmptyAndSilent();
    void toMapList_data();
    void toMapList();
    void toMapListOfUnparsableTextLogs();
    void toDocumentReportsError();
    void fillObj_data();
    void fillObj();
    void fillObjIgnoresUnknownKeysAndBadText();
    void fillObjRenamesObject();
    void toJsonExactCompactText();
    void toJsonTextListAndReadBack();
    void roundTripChineseUserName();
};

void TestJsonHelper::toMapOfObject()
{
    // Numbers stay doubles, nested objects become maps and arrays lists, and a null value keeps
    // its key.
    const QVariantMap map =
        JsonHelper::ToMap(QStringLiteral(R"({"s":"x","n":2.5,"b":true,"o":{"k":1},"a":[1,"y"],"z":null})"));
    QCOMPARE(map.size(), 6);
    QCOMPARE(map.value("s"), QVariant(QStringLiteral("x")));
    QCOMPARE(map.value("n").userType(), int(QMetaType::Double));
    QCOMPARE(map.value("n").toDouble(), 2.5);
    QCOMPARE(map.value("b"), QVariant(true));
    QCOMPARE(map.value("o").toMap().value("k").toInt(), 1);
    QCOMPARE(map.value("a").toList().size(), 2);
    QVERIFY(map.contains("z"));
}

void TestJsonHelper::toMapOfArrayKeepsOnlyStrings()
{
    // A top-level array becomes a map keyed by index. Only string elements keep their value; each
    // other element gives an empty string.
    const QVariantMap map = JsonHelper::ToMap(QStringLiteral(R"([1,"x",true,{"a":"b"}])"));
    QCOMPARE(map.keys(), QStringList({"0", "1", "2", "3"}));
    QCOMPARE(map.value("0"), QVariant(QString()));
    QCOMPARE(map.value("1"), QVariant(QStringLiteral("x")));
    QCOMPARE(map.value("2"), QVariant(QString()));
    QCOMPARE(map.value("3"), QVariant(QString()));
}

void TestJsonHelper::toMapOfUnparsableTextIsEmptyAndSilent()
{
    MessageCapture capture;
    // ToMap fails quietly on broken and on empty text, whereas ToMapList logs.
    QVERIFY(JsonHelper::ToMap(QStringLiteral("{")).isEmpty());
    QVERIFY(JsonHelper::ToMap(QString()).isEmpty());
    QCOMPARE(capture.captured(), QStringList());
}

void TestJsonHelper::toMapList_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QList<int>>("sizes"); // number of keys of each returned map

    // An object is wrapped as a one-element list. An array gives one map per element in order,
    // with an empty map for each non-object element.
    QTest::newRow("object gives one map") << R"({"a":1,"b":2})" << QList<int>{2};
    QTest::newRow("array of objects in order") << R"([{"a":1},{"a":2,"b":3}])" << QList<int>{1, 2};
    QTest::newRow("non-object element gives empty map") << R"([{"a":1},5])" << QList<int>{1, 0};
    QTest::newRow("empty array") << "[]" << QList<int>{};
}

void TestJsonHelper::toMapList()
{
    QFETCH(QString, json);
    QFETCH(QList<int>, sizes);
    const QList<QVariantMap> list = JsonHelper::ToMapList(json);
    QList<int> actual;
    for (const QVariantMap &map : list)
        actual.append(map.size());
    QCOMPARE(actual, sizes);
}

void TestJsonHelper::toMapListOfUnparsableTextLogs()
{
    // The logged text must match this exactly.
    QTest::ignoreMessage(QtDebugMsg, "转换JSON出错");
    QVERIFY(JsonHelper::ToMapList(QStringLiteral("not json")).isEmpty());
}

void TestJsonHelper::toDocumentReportsError()
{
    QJsonParseError error;
    // On a parse failure the document is null and the error is set. On success the error reads
    // NoError, and non-ASCII keys and values survive.
    QVERIFY(JsonHelper::ToDocument(QStringLiteral("[1,"), &error).isNull());
    QVERIFY(error.error != QJsonParseError::NoError);

    const QJsonDocument doc = JsonHelper::ToDocument(QStringLiteral(R"({"名":"值"})"), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value(QStringLiteral("名")).toString(), QStringLiteral("值"));
}

void TestJsonHelper::fillObj_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    // 7.6 becomes 8, so numbers are rounded, not truncated. Null gives 0, false or empty text but
    // leaves a text list alone. A value of the wrong kind, such as an object into int or a number
    // into a list, leaves the property unchanged.
    QTest::newRow("number rounds into int") << R"({"count":7.6})" << QByteArray("count") << QVariant(8);
    QTest::newRow("null into int gives 0") << R"({"count":null})" << QByteArray("count") << QVariant(0);
    QTest::newRow("object into int unchanged") << R"({"count":{"a":1}})" << QByteArray("count") << QVariant(-1);
    // The text "false" gives false, the same as JSON false.
    QTest::newRow("text false into bool") << R"({"flag":"false"})" << QByteArray("flag") << QVariant(false);
    QTest::newRow("json false into bool") << R"({"flag":false})" << QByteArray("flag") << QVariant(false);
    QTest::newRow("null into bool gives false") << R"({"flag":null})" << QByteArray("flag") << QVariant(false);
    QTest::newRow("number into text") << R"({"name":12})" << QByteArray("name") << QVariant(QStringLiteral("12"));
    QTest::newRow("null into text gives empty") << R"({"name":null})" << QByteArray("name") << QVariant(QString());
    QTest::newRow("number into double") << R"({"price":2.25})" << QByteArray("price") << QVariant(2.25);
    QTest::newRow("array into text list")
        << R"({"tags":["10","20"]})" << QByteArray("tags") << QVariant(QStringList{"10", "20"});
    QTest::newRow("text into text list") << R"({"tags":"x"})" << QByteArray("tags") << QVariant(QStringList{"x"});
    QTest::newRow("number into text list unchanged")
        << R"({"tags":5})" << QByteArray("tags") << QVariant(QStringList{"keep"});
    QTest::newRow("null into text list unchanged")
        << R"({"tags":null})" << QByteArray("tags") << QVariant(QStringList{"keep"});
}

void TestJsonHelper::fillObj()
{
    QFETCH(QString, json);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    Record fromText;
    // Both overloads, from text and from the parsed map, must give the same property value.
    JsonHelper::FillObj(json, &fromText);
    QCOMPARE(fromText.property(property), expected);

    Record fromMap;
    JsonHelper::FillObj(JsonHelper::ToMap(json), &fromMap);
    QCOMPARE(fromMap.property(property), expected);
}

void TestJsonHelper::fillObjIgnoresUnknownKeysAndBadText()
{
    Record record;
    // Keys with no matching property are dropped; no dynamic property is added.
    JsonHelper::FillObj(QStringLiteral(R"({"unknown":1,"count":3})"), &record);
    QCOMPARE(record.count, 3);
    QVERIFY(record.dynamicPropertyNames().isEmpty());

    // Truncated text changes nothing, so the 3 set by the call before remains.
    JsonHelper::FillObj(QStringLiteral(R"({"count":)"), &record);
    QCOMPARE(record.count, 3);
    // A top-level array can only reach properties named "0", "1", ...
    JsonHelper::FillObj(QStringLiteral(R"(["a","b"])"), &record);
    QCOMPARE(record.count, 3);
    QCOMPARE(record.name, QStringLiteral("old"));
}

void TestJsonHelper::fillObjRenamesObject()
{
    Record record;
    // objectName is itself a QObject property, so it is filled like any other key.
    JsonHelper::FillObj(QStringLiteral(R"({"objectName":"renamed"})"), &record);
    QCOMPARE(record.objectName(), QStringLiteral("renamed"));
}

void TestJsonHelper::toJsonExactCompactText()
{
    Record record;
    record.setObjectName(QStringLiteral("hidden"));
    record.flag = true;
    record.count = 5;
    record.name.clear();
    record.tags.clear();
    record.price = 1.5;
    // Keys come in alphabetical order with no spaces, and objectName is left out. The bool is
    // written as text, the double as null and the empty list as 0.
    QCOMPARE(JsonHelper::ToJson(&record),
             QStringLiteral(R"({"count":5,"flag":"true","name":"","price":null,"tags":0})"));

    record.flag = false;
    record.count = -42;
    record.name = QStringLiteral("a\"b");
    // A quote inside text is escaped with a backslash, and a negative int is written as a plain
    // number.
    QCOMPARE(JsonHelper::ToJson(&record),
             QStringLiteral("{\"count\":-42,\"flag\":\"false\",\"name\":\"a\\\"b\",\"price\":null,\"tags\":0}"));
}

void TestJsonHelper::toJsonTextListAndReadBack()
{
    Record record;
    record.tags = QStringList{"a", "b"};
    const QString json = JsonHelper::ToJson(&record);
    // A non-empty list is written as one JSON string holding the bracketed array, with its quotes
    // escaped.
    QVERIFY2(json.contains(QStringLiteral("\"tags\":\"[\\\"a\\\",\\\"b\\\"]\"")), qPrintable(json));

    // A written list comes back as one item holding the whole bracketed text.
    Record back;
    JsonHelper::FillObj(json, &back);
    QCOMPARE(back.tags, QStringList{QStringLiteral(R"(["a","b"])")});

    // An empty list is written as 0, which leaves the reader's list alone.
    record.tags.clear();
    Record untouched;
    JsonHelper::FillObj(JsonHelper::ToJson(&record), &untouched);
    QCOMPARE(untouched.tags, QStringList{"keep"});
}

void TestJsonHelper::roundTripChineseUserName()
{
    Record record;
    record.name = QStringLiteral("张三丰_测试");
    record.flag = false;
    record.count = 123456;
    const QString json = JsonHelper::ToJson(&record);

    Record back;
    JsonHelper::FillObj(json, &back);
    // Text, bool and int survive a write and a read unchanged, non-ASCII text included.
    QCOMPARE(back.name, record.name);
    QCOMPARE(back.flag, false);
    QCOMPARE(back.count, 123456);
    // Types other than text, int, bool and text list are written as null and read back as 0.
    QCOMPARE(back.price, 0.0);
}

QTEST_GUILESS_MAIN(TestJsonHelper)
#include "tst_jsonhelper.moc"
