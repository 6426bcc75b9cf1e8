#include "ExactTextEdit.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QTextBlock>

namespace {

// Characters that end a block when text goes into a QTextDocument.
bool isBlockBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
           c == QChar(0xFDD1);
}

// Breaking a word that is wider than the field at its best place costs time
// that grows with the square of its length: a token, a hex dump or a long
// link wraps anywhere instead.
constexpr qsizetype longWordChars = 1000;

bool hasLongWord(const QString &text)
{
    qsizetype run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longWordChars)
            return true;
    }
    return false;
}

bool producesCharacter(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    const auto mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods == Qt::ControlModifier)
        return event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z;
    if (mods != Qt::NoModifier)
        return false;
    const QString t = event->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

QString previewOf(const QString &text)
{
    // The beginning only, wrapped in the field: a few lines of layout work,
    // however long the text or its first line.
    QString out = text.left(ExactTextEdit::previewChars);
    const QLocale locale;
    out +=
        QStringLiteral("\n\u2026\n[%1 characters: too large to edit here. The whole text is kept "
                       "and goes to the clipboard in full.]")
            .arg(locale.toString(text.size()));
    return out;
}

} // namespace

ExactTextEdit::ExactTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &ExactTextEdit::onContentsChange);
}

bool ExactTextEdit::fitsForEditing(const QString &text, qsizetype lineChars)
{
    if (text.size() > editableChars)
        return false;
    qsizetype line = 0;
    for (QChar c : text) {
        line = isBlockBreak(c) ? 0 : line + 1;
        if (line > lineChars)
            return false;
    }
    return true;
}

void ExactTextEdit::setEditableLineChars(qsizetype chars)
{
    m_lineChars = chars;
    m_stale = true;
    if (isVisible())
        refresh();
}

void ExactTextEdit::setExactText(const QString &text)
{
    if (text == m_text && !m_stale)
        return;
    m_text = text;
    m_stale = true;
    if (isVisible())
        refresh();
}

void ExactTextEdit::showEvent(QShowEvent *event)
{
    if (m_stale)
        refresh();
    QPlainTextEdit::showEvent(event);
}

void ExactTextEdit::refresh()
{
    m_stale = false;
    m_updating = true;
    const bool preview = !fitsForEditing(m_text, m_lineChars);
    if (preview != m_preview) {
        m_preview = preview;
        setReadOnly(preview);
        setToolTip(preview ? tr("This text is too large to edit here; it is kept in full.")
                           : QString());
    }
    const QString shown = preview ? previewOf(m_text) : QString();
    const QTextOption::WrapMode wrap = hasLongWord(preview ? shown : m_text)
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    // Keep the cursor where it was when the program rewrites the text.
    const int cursorPos = textCursor().position();
    if (wrap != wordWrapMode()) {
        // A new wrap mode lays out the text the field holds again: the old
        // text goes first, or a long word in it would be broken at word
        // boundaries on the way out.
        setPlainText(QString());
        setWordWrapMode(wrap);
    }
    if (preview) {
        setPlainText(shown);
    } else {
        setPlainText(m_text);
        QTextCursor cursor = textCursor();
        cursor.setPosition(qMin(cursorPos, document()->characterCount() - 1));
        setTextCursor(cursor);
    }
    m_updating = false;
}

qsizetype ExactTextEdit::exactIndexOf(int documentPosition) const
{
    qsizetype i = 0;
    for (int p = 0; p < documentPosition && i < m_text.size(); ++p) {
        if (m_text.at(i) == u'\r' && i + 1 < m_text.size() && m_text.at(i + 1) == u'\n')
            i += 2;
        else
            i += 1;
    }
    return i;
}

void ExactTextEdit::onContentsChange(int position, int removed, int added)
{
    if (m_updating || m_preview)
        return;
    const QString raw = document()->toRawText();
    // The document may report more than it changed, and its end counts one
    // position beyond the raw text; both stay correct when clamped.
    const int docLength = int(raw.size());
    const int from = qBound(0, position, docLength);
    const int addedEnd = qBound(from, position + added, docLength);
    const qsizetype exactFrom = exactIndexOf(from);
    const qsizetype exactTo = exactIndexOf(position + removed);
    QString inserted = raw.mid(from, addedEnd - from);
    inserted.replace(QChar::ParagraphSeparator, u'\n');
    const QString next = m_text.left(exactFrom) + inserted + m_text.mid(exactTo);
    if (next == m_text)
        return;
    m_text = next;
    emit exactTextEdited(m_text);
}

void ExactTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_announceKeys && !isReadOnly() && producesCharacter(event))
        emit characterKeyPressed();
    QPlainTextEdit::keyPressEvent(event);
}

void ExactTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Only plain text comes in; rich text would be flattened differently.
    if (!source || !source->hasText())
        return;
    const QString pasted = source->text();
    const QTextCursor cursor = textCursor();
    const qsizetype from = exactIndexOf(cursor.selectionStart());
    const qsizetype to = exactIndexOf(cursor.selectionEnd());
    QString next = m_text.left(from) + pasted + m_text.mid(to);
    if (fitsForEditing(next, m_lineChars)) {
        insertPlainText(pasted);
        return;
    }
    // Laying out a text too large to edit here would freeze the window for
    // as long as a second: the field takes it whole, as given, and shows
    // its preview.
    m_text = std::move(next);
    refresh();
    emit exactTextEdited(m_text);
}
