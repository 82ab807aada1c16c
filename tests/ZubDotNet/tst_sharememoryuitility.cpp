/*
 * Tests the shared-memory channel ShareMemoryUitility. setMemory writes a block into the segment
 * named by setKey: one byte giving how many decimal digits the payload length has, those digits,
 * then the payload. getMemory and getMemoryBytes read the block back. The helpers attach to the
 * segment directly, or run the ZUB_SHM_PEER program, to see it as another process does. The peer's
 * "hold" mode keeps a segment alive, so refusing a live writer's segment, reaping a stale one and
 * taking one over after the holder is killed can all be tested.
 */
#include <sharememoryuitility.h>
#include <stalesegment.h>

#include <QProcess>
#include <QSharedMemory>
#include <QtTest>

namespace {

QString uniqueKey(const char *name)
{
    // The process id keeps segments of concurrent test runs apart, and the name keeps each test's
    // segment apart within one run.
    return QStringLiteral("tst_shm_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
}

// The raw segment as another process sees it.
QByteArray rawSegment(const QString &key, int bytes)
{
    QSharedMemory memory(key);
    // A read-only attach fails when no segment exists under the key, and the empty array is what
    // tests then compare against.
    if (!memory.attach(QSharedMemory::ReadOnly))
        return QByteArray();
    memory.lock();
    // qMin stops at the segment's end when more bytes are asked for than the segment holds.
    const QByteArray copy(static_cast<const char *>(memory.constData()), qMin(bytes, memory.size()));
    memory.unlock();
    return copy;
}

int segmentSize(const QString &key)
{
    QSharedMemory memory(key);
    // -1 means no segment could be attached, which tests use to prove a segment was never made or
    // was removed.
    return memory.attach(QSharedMemory::ReadOnly) ? memory.size() : -1;
}

QString readInOtherProcess(const QString &key)
{
    QProcess peer;
    // ZUB_SHM_PEER is a path fixed at build time; in "read" mode the peer prints the segment's
    // text to standard output.
    peer.start(QStringLiteral(ZUB_SHM_PEER), {QStringLiteral("read"), key});
    // A marker string, rather than empty output, keeps a hung peer distinguishable from an empty
    // segment in comparisons.
    if (!peer.waitForFinished(10000))
        return QStringLiteral("<peer did not finish>");
    return QString::fromUtf8(peer.readAllStandardOutput());
}

} // namespace

class tst_ShareMemoryUitility : public QObject
{
    Q_OBJECT

private slots:
    void blockFormat_data();
    void blockFormat();
    void emptyInputMakesNoSegment();
    void emptyPayloadAfterCreation();
    void laterLongerTextIsNotCut();
    void blockLongerThanSegmentIsCut();
    void sendMessageNeedsExistingSegment();
    void readerProcessSeesLatestBlock();
    void liveWriterInOtherProcessIsNotTakenOver();
    void segmentOfKilledWriterIsReaped();
    void segmentOnReusedKeyOfDeletedKeyFile_data();
    void segmentOnReusedKeyOfDeletedKeyFile();
};

void tst_ShareMemoryUitility::blockFormat_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("block");

    // "abc" has length 3, a single digit, so the block is the byte 1, the digit 3, then abc.
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("\x01"
                                       "3abc");
    QTest::newRow("ten bytes have two digits") << QByteArray("0123456789")
                                               << QByteArray("\x02"
                                                             "100123456789");
    // The length counts UTF-8 bytes: the two CJK characters take 6 bytes, which is one digit.
    QTest::newRow("chinese as utf-8") << QStringLiteral("日志").toUtf8()
                                      << QByteArray("\x01"
                                                    "6") +
                                             QStringLiteral("日志").toUtf8();
}

void tst_ShareMemoryUitility::blockFormat()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, block);

    // The data tag is part of the key, so each row gets a fresh segment.
    const QString key = uniqueKey(QTest::currentDataTag());
    ShareMemoryUitility channel;
    channel.setKey(key);
    QCOMPARE(channel.getKey(), key);
    QVERIFY(channel.setMemory(QString::fromUtf8(payload)));
    QCOMPARE(rawSegment(key, block.size()), block);
    // The segment is made at least MinimumSegmentSize, even when the block is only a few bytes
    // long.
    QVERIFY(segmentSize(key) >= ShareMemoryUitility::MinimumSegmentSize);
    QCOMPARE(channel.getMemoryBytes(), payload);
    QCOMPARE(channel.getMemory(), QString::fromUtf8(payload));
}

void tst_ShareMemoryUitility::emptyInputMakesNoSegment()
{
    const QString key = uniqueKey("empty");
    ShareMemoryUitility channel;
    channel.setKey(key);
    // Empty text or empty bytes are refused while no segment exists, and nothing is created.
    QVERIFY(!channel.setMemory(QString()));
    QVERIFY(!channel.setMemory(QByteArray()));
    QCOMPARE(segmentSize(key), -1);
    QVERIFY(channel.getMemoryBytes().isEmpty());
    QVERIFY(channel.getMemory().isEmpty());
}

void tst_ShareMemoryUitility::emptyPayloadAfterCreation()
{
    const QString key = uniqueKey("emptyafter");
    ShareMemoryUitility channel;
    channel.setKey(key);
    QVERIFY(channel.setMemory(QStringLiteral("abc")));
    // Once the segment exists, empty bytes are accepted and written as length 0, which has one
    // digit; the QString overload still refuses empty text.
    QVERIFY(channel.setMemory(QByteArray()));
    QCOMPARE(rawSegment(key, 2), QByteArray("\x01"
                                            "0"));
    QVERIFY(channel.getMemory().isEmpty());
    // An empty text is still refused.
    QVERIFY(!channel.setMemory(QString()));
}

void tst_ShareMemoryUitility::laterLongerTextIsNotCut()
{
    const QString key = uniqueKey("longer");
    ShareMemoryUitility channel;
    channel.setKey(key);
    QVERIFY(channel.setMemory(QStringLiteral("abcdef")));
    const QString line(1000, QLatin1Char('x'));
    // A 1000-character text written after a 6-character one is read back whole.
    QVERIFY(channel.setMemory(line));
    QCOMPARE(channel.getMemory(), line);
    // A shorter block replaces it; the rest of the old one stays behind unread.
    QVERIFY(channel.setMemory(QStringLiteral("xy")));
    // The reader stops at the length given in the header, so the rest of the longer block is not
    // returned.
    QCOMPARE(channel.getMemory(), QStringLiteral("xy"));
}

void tst_ShareMemoryUitility::blockLongerThanSegmentIsCut()
{
    const QString key = uniqueKey("cut");
    ShareMemoryUitility channel;
    channel.setKey(key);
    QVERIFY(channel.setMemory(QByteArray(5000, 'a')));
    const int size = segmentSize(key);
    // 5000 bytes need a 4-digit length plus the count byte, 5005 bytes in all, so the segment must
    // be at least that large.
    QVERIFY(size >= 5005);
    // A payload 100 bytes larger than the segment is still accepted; only what fits inside the
    // segment is written.
    QVERIFY(channel.setMemory(QByteArray(size + 100, 'b')));
    // Worked example: if the segment were 8192 bytes, the length 8292 has 4 digits, so the reader
    // would get 8192 - 1 - 4 = 8187 bytes.
    const QByteArray header = QByteArray::number(size + 100);
    // The header keeps the full length; the reader gets what lies inside the segment.
    QCOMPARE(channel.getMemoryBytes(), QByteArray(size - 1 - header.size(), 'b'));
}

void tst_ShareMemoryUitility::sendMessageNeedsExistingSegment()
{
    const QString key = uniqueKey("send");
    ShareMemoryUitility reader;
    reader.setKey(key);
    // sendMessage creates no segment, so with none under the key it returns false.
    QVERIFY(!reader.sendMessage("hello"));

    ShareMemoryUitility writer;
    writer.setKey(key);
    QVERIFY(writer.setMemory(QStringLiteral("first")));
    QVERIFY(reader.sendMessage("hello"));
    // Both objects reach the same segment through the key, so the writer reads what the reader
    // sent.
    QCOMPARE(writer.getMemory(), QStringLiteral("hello"));
}

void tst_ShareMemoryUitility::readerProcessSeesLatestBlock()
{
    const QString key = uniqueKey("reader");
    ShareMemoryUitility channel;
    channel.setKey(key);
    // The first text is the longer one, so the peer must honour the length header of the second
    // text to read it correctly.
    QVERIFY(channel.setMemory(QStringLiteral("first line, rather long so the next is shorter")));
    QVERIFY(channel.setMemory(QStringLiteral("第二行 second")));
    QCOMPARE(readInOtherProcess(key), QStringLiteral("第二行 second"));
}

void tst_ShareMemoryUitility::liveWriterInOtherProcessIsNotTakenOver()
{
    const QString key = uniqueKey("live");
    QProcess holder;
    // In "hold" mode the peer writes the given text, prints "ready" and stays alive holding the
    // segment.
    holder.start(QStringLiteral(ZUB_SHM_PEER), {QStringLiteral("hold"), key, QStringLiteral("held")});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));

    ShareMemoryUitility channel;
    channel.setKey(key);
    // A segment held by a live process is not taken over: setMemory fails and the holder's text is
    // still what is read.
    QVERIFY(!channel.setMemory(QStringLiteral("mine")));
    QCOMPARE(channel.getMemory(), QStringLiteral("held"));

    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    // Killed, the holder leaves its segment behind; nobody holds it now, so it is reaped.
    ShareMemoryUitility::reapStaleSegment(key);
    // After reaping, no segment is left to attach to.
    QCOMPARE(segmentSize(key), -1);
}

void tst_ShareMemoryUitility::segmentOfKilledWriterIsReaped()
{
    const QString key = uniqueKey("killed");
    QProcess writer;
    writer.start(QStringLiteral(ZUB_SHM_PEER), {QStringLiteral("hold"), key, QStringLiteral("before the crash")});
    QVERIFY(writer.waitForReadyRead(10000));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
    // Confirms the peer's block is readable before the peer is killed.
    QCOMPARE(readInOtherProcess(key), QStringLiteral("before the crash"));

    // SIGKILL: the writer never detaches, so its segment stays behind.
    writer.kill();
    QVERIFY(writer.waitForFinished(10000));

    ShareMemoryUitility restarted;
    restarted.setKey(key);
    // Unlike the live case, the killed writer's segment gives way to the restarted channel.
    QVERIFY(restarted.setMemory(QStringLiteral("after restart")));
    QCOMPARE(readInOtherProcess(key), QStringLiteral("after restart"));
}

void tst_ShareMemoryUitility::segmentOnReusedKeyOfDeletedKeyFile_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("nobody holds it") << false;
    QTest::newRow("a running process holds it") << true;
}

// A killed writer's segment whose key file went with its temporary folder: the channel's new
// key file gets the freed inode and so the segment's key. A segment nobody holds gives way; one
// that a running process holds is left alone.
void tst_ShareMemoryUitility::segmentOnReusedKeyOfDeletedKeyFile()
{
    QFETCH(bool, held);
    const QString key = uniqueKey(held ? "reusedheld" : "reused");
    // StaleSegmentOnReusedKey sets up a leftover segment on the key the channel's new key file
    // will map to; where that cannot be arranged, the row is skipped with its reason.
    StaleSegmentOnReusedKey stale(key);
    if (!stale.isReady())
        QSKIP(stale.reason());
    if (held)
        QVERIFY(stale.hold());

    ShareMemoryUitility channel;
    channel.setKey(key);
    const bool written = channel.setMemory(QStringLiteral("after the reuse"));
    // With a holder, setMemory may succeed only when the key file missed the held segment; in
    // either case the held segment must survive.
    if (held) {
        QVERIFY(stale.exists());
        if (written) {
            QVERIFY(!stale.keyFileReachesIt());
            QSKIP("another file took the freed inode first; the key file missed the segment");
        }
        return;
    }
    QVERIFY(written);
    // A surviving unheld segment means the freed inode went to another file, which the test skips
    // rather than fails.
    if (stale.exists()) {
        QVERIFY(!stale.keyFileReachesIt());
        QSKIP("another file took the freed inode first; the key file missed the segment");
    }
    // Otherwise the stale segment gave way, and another process sees the new text.
    QCOMPARE(readInOtherProcess(key), QStringLiteral("after the reuse"));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(tst_ShareMemoryUitility)
#include "tst_sharememoryuitility.moc"
