#include "ExactTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

// Long single lines: edited in place up to the limit, previewed and wrapped
// beyond it.
class TestExactTextEdit : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ExactTextEdit> m_field;

    // One line as a minified JSON document or a base64 blob has it.
    static QString oneLine(qsizetype length)
    {
        QString line;
        for (int i = 0; line.size() < length; ++i)
            line += QStringLiteral("{\"n\":%1,\"b64\":\"QUJDRGVmZ2g=\"},").arg(i);
        line.truncate(length);
        return line;
    }
    // How many lines the field lays its first block out in.
    int firstBlockLines() const
    {
        const QTextBlock block = m_field->document()->firstBlock();
        return block.layout() ? block.layout()->lineCount() : 0;
    }

private slots:
    void init()
    {
        // As wide and high as a field of the history.
        m_field = std::make_unique<ExactTextEdit>();
        m_field->resize(281, 41);
        m_field->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_field.get()));
    }
    void cleanup() { m_field.reset(); }

    void longLine_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("editable");
        QTest::newRow("16 K characters") << qsizetype(16 * 1024) << true;
        QTest::newRow("64 K characters") << qsizetype(64 * 1024) << true;
        QTest::newRow("at the limit") << ExactTextEdit::editableLineChars << true;
        QTest::newRow("one beyond the limit") << ExactTextEdit::editableLineChars + 1 << false;
        QTest::newRow("256 K characters") << qsizetype(256 * 1024) << false;
    }
    void longLine()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, editable);
        const QString line = oneLine(length);
        m_field->setExactText(line);
        QCOMPARE(m_field->isPreview(), !editable);
        QCOMPARE(m_field->isReadOnly(), !editable);
        QCOMPARE(m_field->exactText(), line);
        // Wrapped either way: more than the one line a 41 pixel field shows.
        QCOMPARE(m_field->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(firstBlockLines() > 1);

        m_field->setFocus();
        QTextCursor cursor = m_field->textCursor();
        cursor.setPosition(100);
        m_field->setTextCursor(cursor);
        QTest::keyClick(m_field.get(), Qt::Key_X);
        if (editable) {
            QCOMPARE(m_field->exactText(), line.left(100) + u'x' + line.mid(100));
        } else {
            QCOMPARE(m_field->exactText(), line);
            // The preview shows the beginning of the line, in full.
            QVERIFY(m_field->toPlainText().startsWith(line.left(ExactTextEdit::previewChars)));
            QVERIFY(m_field->toPlainText().size() < ExactTextEdit::previewChars + 200);
        }
    }

    // Breaking a word wider than the field at its best place takes time that
    // grows with the square of its length: long words wrap anywhere.
    void longWordsWrapAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("anywhere");
        QString prose;
        while (prose.size() < 20000)
            prose += QStringLiteral("A sentence of ordinary words, copied from a page. ");
        QTest::newRow("a long line of words") << prose << false;
        QTest::newRow("a word of 1000 characters")
            << QStringLiteral("see ") + QString(1000, u'f') << false;
        QTest::newRow("a word of 1001 characters")
            << QStringLiteral("see ") + QString(1001, u'f') << true;
        QTest::newRow("a token at the limit")
            << QString(ExactTextEdit::editableLineChars, u'f') << true;
        QTest::newRow("a token beyond the limit, previewed")
            << QString(ExactTextEdit::editableLineChars + 1, u'f') << true;
        QTest::newRow("a previewed text whose beginning is words")
            << prose + QString(ExactTextEdit::editableLineChars, u'f') << false;
    }
    void longWordsWrapAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, anywhere);
        m_field->setExactText(text);
        QCOMPARE(m_field->wordWrapMode(),
                 anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        QVERIFY(firstBlockLines() > 1);
        QCOMPARE(m_field->exactText(), text);
    }

    // A field that showed a long word and gets a text of ordinary words
    // never lays the long word out again at word boundaries on the way.
    void longWordIsNotWrappedAtWordBoundaries_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("words") << QStringLiteral("a few ordinary words");
        QTest::newRow("empty") << QString();
        QTest::newRow("a preview of words")
            << QStringLiteral("words ").repeated(int(ExactTextEdit::editableChars / 6 + 1));
    }
    void longWordIsNotWrappedAtWordBoundaries()
    {
        QFETCH(QString, next);
        const QString token(16 * 1024, u'f');
        m_field->setExactText(token);
        QCOMPARE(m_field->wordWrapMode(), QTextOption::WrapAnywhere);
        // The layout reports each block it has laid out again.
        int tokenAtWordBoundaries = 0;
        connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::updateBlock,
                m_field.get(), [&](const QTextBlock &block) {
                    if (m_field->wordWrapMode() != QTextOption::WrapAnywhere &&
                        block.text().startsWith(token.left(1001)))
                        ++tokenAtWordBoundaries;
                });
        m_field->setExactText(next);
        QCOMPARE(tokenAtWordBoundaries, 0);
        QCOMPARE(m_field->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(m_field->exactText(), next);
    }

    // A paste that makes the text too large to edit here is not laid out:
    // the field keeps the whole text, exactly as pasted, and previews it.
    void largePasteIsPreviewed_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<bool>("preview");
        QString lines;
        while (lines.size() <= ExactTextEdit::editableChars)
            lines += QStringLiteral("a short line of text, as copied from a log file\r\n");
        QTest::newRow("small, at the cursor") << QStringLiteral("pasted") << 5 << 5 << false;
        QTest::newRow("many lines, at the cursor") << lines << 5 << 5 << true;
        QTest::newRow("many lines, over a selection") << lines << 2 << 9 << true;
        QTest::newRow("one line beyond the limit")
            << oneLine(ExactTextEdit::editableLineChars) << 0 << 0 << true;
    }
    void largePasteIsPreviewed()
    {
        QFETCH(QString, pasted);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(bool, preview);
        const QString before = QStringLiteral("first\nsecond");
        m_field->setExactText(before);
        // The user clicks into the field, selects and pastes with the keyboard.
        QTest::mouseClick(m_field->viewport(), Qt::LeftButton, {}, QPoint(100, 20));
        QTextCursor cursor = m_field->textCursor();
        cursor.setPosition(selectionStart);
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        m_field->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(pasted);
        QSignalSpy edited(m_field.get(), &ExactTextEdit::exactTextEdited);
        QTest::keySequence(m_field.get(), QKeySequence::Paste);

        const QString expected = before.left(selectionStart) + pasted + before.mid(selectionEnd);
        QCOMPARE(m_field->exactText(), expected);
        QCOMPARE(m_field->isPreview(), preview);
        QCOMPARE(m_field->isReadOnly(), preview);
        QVERIFY(!edited.isEmpty());
        QCOMPARE(edited.last().at(0).toString(), expected);
        if (preview) {
            // Its beginning, shown from the top.
            QVERIFY(m_field->toPlainText().size() < ExactTextEdit::previewChars + 200);
            QCOMPARE(m_field->verticalScrollBar()->value(), 0);
        } else {
            QCOMPARE(m_field->toPlainText(), expected);
        }
    }

    void limitCountsTheLongestLine()
    {
        // Many lines, each within the limit, however long together.
        QString lines;
        while (lines.size() < 3 * ExactTextEdit::editableLineChars / 2)
            lines += oneLine(1000) + QStringLiteral("\r\n");
        m_field->setExactText(lines);
        QVERIFY(!m_field->isPreview());
        // One line beyond it, after a short one.
        m_field->setExactText(QStringLiteral("short\n") +
                              oneLine(ExactTextEdit::editableLineChars + 1));
        QVERIFY(m_field->isPreview());
    }

    void backToEditingAfterAPreview()
    {
        m_field->setExactText(oneLine(ExactTextEdit::editableLineChars + 1));
        QVERIFY(m_field->isPreview());
        m_field->setExactText(QStringLiteral("small"));
        QVERIFY(!m_field->isPreview());
        QVERIFY(!m_field->isReadOnly());
        QCOMPARE(m_field->toPlainText(), QStringLiteral("small"));
        QCOMPARE(m_field->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
};

QTEST_MAIN(TestExactTextEdit)
#include "tst_ExactTextEdit.moc"
