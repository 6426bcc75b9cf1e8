/*
 * Checks that repeated Qt clipboard warnings are cut down: after sayQtClipboardWarningsOnce, the
 * first warning of each kind in category qt.qpa.clipboard is said, repeats of that kind are held
 * back until clipboardWorked ends the run of failures and says, under quillet.clipboard, how many
 * of each kind were left out. A message handler records every message that gets through as
 * "category: text" in said, which each test reads.
 */
#include "Logging.h"

#include <QTest>

Q_LOGGING_CATEGORY(lcQtClipboard, "qt.qpa.clipboard")

namespace {

// Cleared before each test by init, so each test sees only its own messages.
QStringList said;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    said.append(QString::fromLatin1(context.category) + QStringLiteral(": ") + message);
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Lets quillet.clipboard messages through at debug level as well, so nothing of that
        // category is filtered before the handler.
        QLoggingCategory::setFilterRules(QStringLiteral("quillet.clipboard.debug=true"));
        qInstallMessageHandler(capture);
        sayQtClipboardWarningsOnce();
        sayQtClipboardWarningsOnce(); // twice changes nothing
    }
    void init()
    {
        // Ends any run left open by the previous test; its summary, if any, is dropped with the
        // rest by the clear that follows.
        clipboardWorked();
        said.clear();
    }

    void eachKindOncePerRunOfFailures()
    {
        for (int i = 0; i < 3; ++i)
            qCWarning(lcQtClipboard, "QXcbClipboard::setMimeData: Cannot set X11 selection owner");
        // Numbers differ between repeats of one kind.
        qCWarning(lcQtClipboard, "no answer for window 0x%x at %d", 0x1200004, 1000);
        qCWarning(lcQtClipboard, "no answer for window 0x%x at %d", 0x1a00004, 2250);
        // Five warnings, only two said: the repeated X11 text and the two window warnings, which
        // count as one kind though their numbers differ.
        QCOMPARE(said.size(), 2);
        QVERIFY(said.at(0).endsWith(QStringLiteral("Cannot set X11 selection owner")));
        QVERIFY(said.at(1).endsWith(QStringLiteral("no answer for window 0x1200004 at 1000")));

        clipboardWorked();
        // Ending the run adds two summary lines under quillet.clipboard: "2 more" for the three
        // X11 warnings and "1 more" for the two window warnings.
        QCOMPARE(said.size(), 4);
        const QStringList summary = said.mid(2);
        QVERIFY(summary.filter(QStringLiteral("quillet.clipboard")).size() == 2);
        QVERIFY(summary.filter(QStringLiteral("2 more")).size() == 1);
        QVERIFY(summary.filter(QStringLiteral("1 more")).size() == 1);
        QVERIFY(summary.filter(QStringLiteral("X11 selection")).size() == 1);

        // A new run of failures says each kind again.
        said.clear();
        qCWarning(lcQtClipboard, "QXcbClipboard::setMimeData: Cannot set X11 selection owner");
        QCOMPARE(said.size(), 1);
        clipboardWorked();
        // That run held no repeat, so ending it adds no summary line.
        QCOMPARE(said.size(), 1); // nothing was left out
    }

    void otherMessagesPass()
    {
        for (int i = 0; i < 3; ++i) {
            qCWarning(lcClipboard) << "could not take the clipboard";
            qCDebug(lcQtClipboard) << "detail"; // shown or not as the rules say
        }
        // All three warnings of the application's own category arrive; none is held back as a
        // repeat.
        QCOMPARE(said.filter(QStringLiteral("quillet.clipboard")).size(), 3);
    }

    void distinctKindsCannotFloodTheTable()
    {
        for (int i = 0; i < 1000; ++i)
            qCWarning(lcQtClipboard) << QStringLiteral("kind %1").arg(QChar(u'a' + i % 26)) << i
                                     << QString(i / 26, u'z');
        // A thousand warnings with differing texts yield more than one line but at most 33, so the
        // number of kinds remembered is bounded whatever the input.
        QVERIFY(said.size() > 1);
        QVERIFY(said.size() <= 33);
    }
};

// No GUI is needed, only a core application for the logging machinery.
QTEST_GUILESS_MAIN(TestLogging)
#include "tst_Logging.moc"
