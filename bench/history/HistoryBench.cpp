// The history's hot paths on the real store and Qt's clipboard (offscreen):
// a poll that finds nothing new, filing new texts, start-up and memory.
#include "Application.h"
#include "ClipboardHistory.h"
#include "ExactTextEdit.h"
#include "MainWindow.h"
#include "MainWindowView.h"
#include "PersistedValues.h"
#include "ProcessStats.h"
#include "QtSystemClipboard.h"
#include "SqliteSettingsStore.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Another program's copy: the next read sees this text, as if copied elsewhere.
class CopyingClipboard : public QtSystemClipboard
{
public:
    using QtSystemClipboard::QtSystemClipboard;
    // A text queued by copyElsewhere is returned once, and std::exchange empties m_next in the
    // same step; later reads fall through to Qt's clipboard until another text is queued.
    ClipboardRead readText() override
    {
        if (!m_next.isEmpty())
            return ClipboardRead::ofText(std::exchange(m_next, QString()));
        return QtSystemClipboard::readText();
    }
    // An empty text queues nothing, because an empty m_next is what readText takes to mean nothing
    // is pending.
    void copyElsewhere(const QString &text) { m_next = text; }

private:
    QString m_next;
};

// Starts with the seed and a space, then repeats a line naming the seed, so texts of the same size
// but different seeds differ.
QString textOf(qsizetype size, int seed)
{
    QString text = QStringLiteral("%1 ").arg(seed);
    const QString line =
        QStringLiteral("The quick brown fox jumps over the lazy dog %1.\n").arg(seed);
    while (text.size() < size)
        text += line;
    // The loop can overshoot by up to one line, so the text is cut back to exactly the size asked,
    // e.g. 1024 for a 1 KB entry.
    text.truncate(size);
    return text;
}

// One line of text as a minified JSON document has it: words, digits, signs.
QString oneLineOf(qsizetype length)
{
    QString line;
    line.reserve(length + 64);
    for (int i = 0; line.size() < length; ++i)
        line +=
            QStringLiteral("{\"key\":\"value%1\",\"n\":12345,\"b64\":\"QUJDRGVmZ2g=\"},").arg(i);
    line.truncate(length);
    return line;
}

// One line without a single place to break it: a token, a hex dump.
QString tokenLineOf(qsizetype length)
{
    QByteArray bytes;
    bytes.reserve(length / 2 + 1);
    // Each byte becomes two hex digits, so bytes are added until twice their count reaches the
    // length: a length of 16384 takes 8192 bytes.
    for (qsizetype i = 0; bytes.size() * 2 < length; ++i)
        bytes.append(char((i * 7919 + i / 13) & 0xff));
    // left() trims the last hex digit when the length is odd.
    return QString::fromLatin1(bytes.toHex()).left(length);
}

// After sorting, this takes the element at size / 2: the middle one for the 5 and 9 timings taken
// here, the upper middle for an even count. An empty vector makes at() throw std::out_of_range.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Wall time in milliseconds, from the nanosecond count, of running the work once.
double millisecondsFor(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Focuses the field and puts its cursor at half of its exact text, e.g. position 8192 in a
// 16384-character line, so the keystrokes that follow type into the middle of the line.
void placeCursorInTheMiddle(ExactTextEdit &field)
{
    field.activateWindow();
    field.setFocus();
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(int(field.exactText().size() / 2));
    field.setTextCursor(cursor);
    // Lets the focus and cursor changes take effect before any keystroke is timed.
    QCoreApplication::processEvents();
}

} // namespace

// Each slot builds its own store, clipboard and history or window, so no measurement inherits
// another's state; the stores live in m_dir.
class HistoryBench : public QObject
{
    Q_OBJECT
private:
    // QTemporaryDir removes the folder and the stores in it when the bench object is destroyed.
    QTemporaryDir m_dir;
    int m_run = 0;
    // Increments before formatting, so the first store is s1.sqlite, the next s2.sqlite, and no
    // two slots open the same file.
    QString freshStorePath() { return m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++m_run)); }

private slots:
    void pollWhenNothingChanged()
    {
        SqliteSettingsStore store(freshStorePath());
        CopyingClipboard clipboard(QGuiApplication::clipboard());
        ClipboardHistory history(store, clipboard);
        history.suspendPoll();
        clipboard.copyElsewhere(textOf(1024, 1));
        history.poll(); // files it and owns the clipboard
        // Its commit is not the unchanged polls' doing.
        QTRY_COMPARE_WITH_TIMEOUT(store.unstoredValues(), 0, 20000);
        // Read only after the first text's commit has finished, so the difference printed after
        // the loop counts the writes made while the unchanged polls ran.
        const qint64 before = ProcessStats::bytesWrittenToStorage();
        QBENCHMARK
        {
            history.poll();
        }
        qInfo("bytes written by unchanged polls: %lld",
              ProcessStats::bytesWrittenToStorage() - before);
    }

    void fileNewText_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("1 KB") << 1024;
        QTest::newRow("1 MB") << 1024 * 1024;
    }
    // Times one poll that files a new text of the row's size into a history that already holds
    // texts.
    void fileNewText()
    {
        QFETCH(int, size);
        SqliteSettingsStore store(freshStorePath());
        CopyingClipboard clipboard(QGuiApplication::clipboard());
        ClipboardHistory history(store, clipboard);
        history.suspendPoll();
        // Six texts are filed before timing, so each timed poll adds to a history that already
        // holds entries.
        for (int i = 0; i < 6; ++i) {
            clipboard.copyElsewhere(textOf(size, i));
            history.poll();
        }
        // seed++ runs before the second character is set: seed 100 gives text[0] = 'A' + 22 = 'W',
        // then seed 101 gives text[1] = 'a' + 3 = 'd'.
        int seed = 100;
        const QString base = textOf(size, 0);
        QBENCHMARK
        {
            // A distinct text each round; its making is a copy of a shared base.
            QString text = base;
            text[0] = QChar(u'A' + (seed++ % 26));
            text[1] = QChar(u'a' + (seed / 26 % 26));
            clipboard.copyElsewhere(text);
            history.poll();
        }
    }

    // Measures one 10 MB text filed through the whole application while its window is hidden, then
    // the first showing of the window with that text in a slot.
    void fileTenMegabytesWithWindowHidden()
    {
        SqliteSettingsStore store(freshStorePath());
        CopyingClipboard clipboard(QGuiApplication::clipboard());
        Application app(store, clipboard);
        app.trayIcon().setAvailabilityCheck([] { return true; }); // offscreen has no tray
        app.start();
        QVERIFY(!app.mainWindow().isVisible());
        app.history().suspendPoll();
        // Six short texts are filed first, so the large one arrives in a history that already
        // holds entries.
        for (int i = 0; i < 6; ++i) {
            clipboard.copyElsewhere(textOf(1024, i));
            app.history().poll();
        }
        const QString big = textOf(10 * 1024 * 1024, 7);
        // The timer and the byte count cover only the copy and the one poll that files the large
        // text.
        const qint64 before = ProcessStats::bytesWrittenToStorage();
        QElapsedTimer timer;
        timer.start();
        clipboard.copyElsewhere(big);
        app.history().poll();
        const qint64 ms = timer.elapsed();
        const qint64 written = ProcessStats::bytesWrittenToStorage() - before;
        qInfo("10 MB text filed with the window hidden: %lld ms on the UI thread, %.1f MB "
              "written (the text is %.1f MB as UTF-8)",
              ms, double(written) / 1e6, double(big.toUtf8().size()) / 1e6);
        // Slot 0 holds the large text at its full length in characters.
        QCOMPARE(app.history().slot(0).size(), big.size());
        // QBENCHMARK_ONCE runs the block a single time, so it measures the window's first showing.
        QBENCHMARK_ONCE
        {
            // Showing the window with the large text in a slot.
            app.mainWindow().showWindow();
            QCoreApplication::processEvents();
        }
    }

    // The largest texts a field still lays out for editing, and beyond.
    void showTextInVisibleField_data()
    {
        QTest::addColumn<QString>("text");
        QString lines;
        // The loop stops as soon as the text reaches the limit minus 100, and each line is 48
        // characters, so the text stays below ExactTextEdit::editableChars.
        while (lines.size() < ExactTextEdit::editableChars - 100)
            lines += QStringLiteral("a short line of text, as copied from a log file\n");
        QTest::newRow("256 K chars in short lines") << lines;
        QTest::newRow("one line at the editing limit")
            << QString(ExactTextEdit::editableLineChars, u'w');
        QTest::newRow("1 MB single line (preview)") << QString(1024 * 1024, u'w');
        QTest::newRow("10 MB of lines (preview)") << textOf(10 * 1024 * 1024, 3);
    }
    void showTextInVisibleField()
    {
        QFETCH(QString, text);
        ExactTextEdit field;
        field.resize(281, 41);
        field.show();
        QCoreApplication::processEvents();
        // Every round clears the field again, so each round lays the text out into an empty field.
        QBENCHMARK
        {
            field.setExactText(text);
            QCoreApplication::processEvents();
            field.setExactText(QString());
        }
    }

    // One long line: a URL, a minified JSON line, a base64 blob. Showing it in
    // a field of the history and one keystroke in its middle, wrapped as the
    // history shows it and not wrapped, with the editing limit lifted.
    void longLine_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<bool>("oneWord");
        for (bool oneWord : {false, true}) {
            for (int k : {16, 64, 96, 256}) {
                for (bool wrapped : {true, false})
                    QTest::addRow("%d K chars of %s, %s", k, oneWord ? "one word" : "JSON",
                                  wrapped ? "wrapped" : "not wrapped")
                        << k * 1024 << wrapped << oneWord;
            }
        }
    }
    void longLine()
    {
        QFETCH(int, length);
        QFETCH(bool, wrapped);
        QFETCH(bool, oneWord);
        const QString line = oneWord ? tokenLineOf(length) : oneLineOf(length);
        ExactTextEdit field;
        // Raising the line limit 1 MB above the length keeps the line editable instead of
        // previewed, which the check after the first timings confirms.
        field.setEditableLineChars(length + 1024 * 1024);
        if (!wrapped)
            field.setLineWrapMode(QPlainTextEdit::NoWrap);
        field.resize(281, 41);
        field.show();
        // Waiting for exposure makes layout and painting part of the timed processEvents and not
        // of a later pass.
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        std::vector<double> shown;
        // Five rounds, each first clearing the field outside the timing, so each timing is one
        // fresh showing of the line; the median is printed.
        for (int round = 0; round < 5; ++round) {
            field.setExactText(QString());
            QCoreApplication::processEvents();
            shown.push_back(millisecondsFor([&] {
                field.setExactText(line);
                QCoreApplication::processEvents();
            }));
        }
        QVERIFY(!field.isPreview());
        placeCursorInTheMiddle(field);
        std::vector<double> typed;
        // Nine keystrokes each insert one 'a' at the cursor, so the text grows by exactly 9
        // characters, which the comparison after the loop checks.
        for (int round = 0; round < 9; ++round) {
            typed.push_back(millisecondsFor([&] {
                QTest::keyClick(&field, Qt::Key_A);
                QCoreApplication::processEvents();
            }));
        }
        QCOMPARE(field.exactText().size(), line.size() + 9);
        qInfo("%d chars in one line of %s, %s: shown in %.1f ms, a keystroke %.1f ms (medians)",
              length, oneWord ? "one word" : "JSON", wrapped ? "wrapped" : "not wrapped",
              median(shown), median(typed));
    }

    // The same keystroke in the current entry of the real window: the field,
    // the clipboard following it and the stored entry.
    void keystrokeInCurrentEntry_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("oneWord");
        for (bool oneWord : {false, true}) {
            for (int k : {16, 64, 96, 128, 256})
                QTest::addRow("%d K chars of %s", k, oneWord ? "one word" : "JSON")
                    << k * 1024 << oneWord;
        }
    }
    // Times keystrokes in the current entry of the whole application, where each edit also reaches
    // the history and the clipboard.
    void keystrokeInCurrentEntry()
    {
        QFETCH(int, length);
        QFETCH(bool, oneWord);
        SqliteSettingsStore store(freshStorePath());
        CopyingClipboard clipboard(QGuiApplication::clipboard());
        Application app(store, clipboard);
        app.trayIcon().setAvailabilityCheck([] { return true; }); // offscreen has no tray
        app.start();
        app.history().suspendPoll();
        // The tab pages are made when the window first shows.
        app.mainWindow().showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&app.mainWindowView()));
        // The field named "Text0" is looked up among the view's children, and the slot fails if it
        // has not been made.
        auto *field = app.mainWindowView().findChild<ExactTextEdit *>(QStringLiteral("Text0"));
        QVERIFY(field);
        // The line limit is raised before the text arrives, so the poll that files it shows it as
        // editable text, as checked after the poll.
        field->setEditableLineChars(length + 1024 * 1024);
        clipboard.copyElsewhere(oneWord ? tokenLineOf(length) : oneLineOf(length));
        app.history().poll();
        QVERIFY(!field->isPreview());
        placeCursorInTheMiddle(*field);
        std::vector<double> typed;
        for (int round = 0; round < 9; ++round) {
            typed.push_back(millisecondsFor([&] {
                QTest::keyClick(field, Qt::Key_A);
                QCoreApplication::processEvents();
            }));
        }
        // The nine typed characters reached the history's slot 0.
        QCOMPARE(app.history().slot(0).size(), length + 9);
        // The clipboard holds the edited text as well, so it follows the field.
        QCOMPARE(clipboard.readText().text, app.history().slot(0));
        qInfo("%d chars of %s in one line of the current entry: a keystroke %.1f ms (median)",
              length, oneWord ? "one word" : "JSON", median(typed));
    }

    void startUpWithStoredHistory()
    {
        const QString path = freshStorePath();
        {
            SqliteSettingsStore store(path);
            for (int k = 0; k < 6; ++k)
                (void)store.writeValue(PersistedValues::entries, PersistedValues::entryKey(k),
                                       textOf(1024, k));
        }
        // Taken before the store is reopened and the application built, so the two printed figures
        // show how much memory those objects add.
        const qint64 rssBefore = ProcessStats::residentKiB();
        QElapsedTimer timer;
        timer.start();
        SqliteSettingsStore store(path);
        CopyingClipboard clipboard(QGuiApplication::clipboard());
        Application app(store, clipboard);
        app.trayIcon().setAvailabilityCheck([] { return true; }); // offscreen has no tray
        app.start();
        QCoreApplication::processEvents();
        // Covers opening the store, building and starting the application, and one pass of events,
        // until the window is hidden.
        const qint64 ms = timer.elapsed();
        qInfo("start-up until hidden with six 1 KB entries: %lld ms; resident memory %lld KiB "
              "(%lld KiB before the program's objects)",
              ms, ProcessStats::residentKiB(), rssBefore);
        QVERIFY(!app.mainWindow().isVisible());
    }
};

QTEST_MAIN(HistoryBench)
#include "HistoryBench.moc"
