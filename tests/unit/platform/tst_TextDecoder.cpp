/*
 * Checks TextDecoder::decode in two forms: a synchronous one, and one that reports through a
 * callback tied to a context QObject. Inputs past backgroundBytes are decoded on a thread of their
 * own. Both forms must agree, keep a leading U+FEFF, and encode back to the original bytes.
 */
#include "TextDecoder.h"

#include <QTest>
#include <optional>

namespace {

// A text just over the size that is decoded on a thread of its own.
QByteArray largeText(const QByteArray &start)
{
    QByteArray data = start;
    // Lines are appended while the size is at most backgroundBytes, so the result always ends up
    // strictly larger, whatever start holds.
    for (int i = 0; data.size() <= TextDecoder::backgroundBytes; ++i)
        data += "line " + QByteArray::number(i) + " \xE2\x9C\x93\r\n";
    return data;
}

} // namespace

class TestTextDecoder : public QObject
{
    Q_OBJECT
private slots:
    void decodesSmallAndLargeAlike_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("start");

        const auto utf8 = int(TextDecoder::Encoding::Utf8);
        const auto latin1 = int(TextDecoder::Encoding::Latin1);
        QTest::newRow("small UTF-8 with a leading U+FEFF")
            << QByteArray("\xEF\xBB\xBFx\xC3\xA9") << utf8 << QStringLiteral("\uFEFFx\u00E9");
        QTest::newRow("large UTF-8 with a leading U+FEFF")
            << largeText("\xEF\xBB\xBFx\xC3\xA9") << utf8 << QStringLiteral("\uFEFFx\u00E9");
        QTest::newRow("small Latin-1")
            << QByteArray("caf\xE9") << latin1 << QStringLiteral("caf\u00E9");
        QTest::newRow("large Latin-1")
            << largeText("caf\xE9") << latin1 << QStringLiteral("caf\u00E9");
    }
    void decodesSmallAndLargeAlike()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, encoding);
        QFETCH(QString, start);

        const auto how = TextDecoder::Encoding(encoding);
        QObject context;
        std::optional<QString> got;
        TextDecoder::decode(data, how, &context, [&](const QString &text) { got = text; });
        // At or past backgroundBytes the callback must not have run yet when decode returns.
        if (data.size() >= TextDecoder::backgroundBytes)
            QVERIFY(!got); // the answer comes from the event loop
        // Waits up to 10 s while spinning the event loop, which delivers the background result to
        // context.
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
        QVERIFY(got->startsWith(start));
        QCOMPARE(*got, TextDecoder::decode(data, how));
        // Encoding the text back must reproduce the exact input, so no byte was dropped, replaced
        // or stripped.
        if (how == TextDecoder::Encoding::Utf8)
            QCOMPARE(got->toUtf8(), data);
        else
            QCOMPARE(got->toLatin1(), data);
    }
};

QTEST_GUILESS_MAIN(TestTextDecoder)
#include "tst_TextDecoder.moc"
