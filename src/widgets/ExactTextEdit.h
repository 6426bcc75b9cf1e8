#pragma once

#include <QPlainTextEdit>

// A multi-line field that keeps its text exactly as given: CRLF, lone CR,
// U+2029 and every other character survive, because user edits are applied
// to the exact text as ranges instead of reading the widget's text back.
// Texts too large to lay out quickly, set or pasted, are shown as a read-only
// preview, wrapped like any text; the exact text is still kept and handed on
// in full. A hidden field does no layout work until it is shown.
class ExactTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Beyond these sizes a text is previewed, not edited in place. Every
    // keystroke lays out the whole line it falls in again: in a line of this
    // many characters a keystroke in the current entry, clipboard and store
    // included, still takes less than 30 ms (bench_History).
    static constexpr qsizetype editableChars = 256 * 1024;
    static constexpr qsizetype editableLineChars = 96 * 1024;
    static constexpr qsizetype previewChars = 2000;

    explicit ExactTextEdit(QWidget *parent = nullptr);

    const QString &exactText() const { return m_text; }
    void setExactText(const QString &text);
    bool isPreview() const { return m_preview; }
    static bool fitsForEditing(const QString &text, qsizetype lineChars = editableLineChars);
    // The longest line this field edits in place; measurements go beyond.
    void setEditableLineChars(qsizetype chars);

    // Whether keystrokes that produce a character are announced first.
    void setAnnounceCharacterKeys(bool on) { m_announceKeys = on; }

signals:
    // The user changed the text; carries the whole new exact text.
    void exactTextEdited(const QString &text);
    // A key that produces a character is about to take effect.
    void characterKeyPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void refresh();
    void onContentsChange(int position, int removed, int added);
    qsizetype exactIndexOf(int documentPosition) const;

    QString m_text;
    bool m_stale = false;
    bool m_updating = false;
    bool m_preview = false;
    bool m_announceKeys = false;
    qsizetype m_lineChars = editableLineChars;
};
