#pragma once

#include "TextField.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <optional>

class SettingsStore;
class SystemClipboard;

// The pocket calculator of the "Quilsum" tab. Its whole state is four texts:
// the display, the pending operator ("", "+", "-", "x", "/", "^"), the stored
// left operand (a verbatim copy of the display) and the new-entry marker ("k"
// or ""). Numbers live only as text between operations, so every result
// carries at most 15 significant digits into the next step. Every write of
// the display turns its commas into points before the writer goes on.
//
// Guarded operations end in errorReset() when arithmetic fails or a number
// lies beyond the range of a double. The memory value lives only in the
// settings store; the model keeps whether "MR" and "MC" are available.
class Calculator : public QObject
{
    Q_OBJECT
public:
    Calculator(SettingsStore &store, SystemClipboard &clipboard, QLocale locale = QLocale::system(),
               QObject *parent = nullptr);

    const QString &displayText() const { return m_display.text(); }
    const QString &pendingOperator() const { return m_pendingOperator; }
    const QString &storedOperand() const { return m_storedOperand; }
    const QString &newEntryMarker() const { return m_newEntryMarker; }
    bool memoryAvailable() const { return m_memoryAvailable; }

    // The only way to write the display; normaliseDisplay() runs at once.
    // The view hands every user edit of the display to it.
    void setDisplay(const QString &text);
    void normaliseDisplay();

    // Operators and "=": op is one of "+", "-", "x", "/", "^".
    void pressOperator(const QString &op);
    void pressEquals();
    // Carries out the pending operation with the display as right operand.
    // Returns false on failure, having written nothing; callers then run
    // errorReset().
    [[nodiscard]] bool evaluatePending();
    void errorReset();

    // Number entry.
    void pressDigit(QChar digit);
    void pressPoint();
    void negate();
    void deleteLast();
    void clearAll();

    // Functions and the constant.
    void squareRoot();
    void insertPi();
    void percent();
    void square();
    void exponential();
    void naturalLog();
    void reciprocal();

    // The memory, kept under "CalcEntries" / "M1".
    void memoryStore();
    void memoryRecall();
    void memoryClear();
    // Start-up: makes "MR" and "MC" available when a memory value is stored.
    void loadMemoryState();

    // Keyboard entry on the display. Returns true when the character goes on
    // to the display's own editing (a digit, a "." or backspace); false when
    // it is swallowed.
    bool typeCharacter(char32_t c);

    // Number exchange with the system clipboard.
    void copyResult();
    void pasteNumber();

    static inline const QString errorMessage = QStringLiteral("Error!");
    static inline const QString complexMessage = QStringLiteral("Sorry... no complex numbers!");
    static inline const QString zeroMemoryMessage = QStringLiteral("The value must be unequal 0!");
    static inline const QString piText = QStringLiteral("3.141592654");

signals:
    void displayChanged(const QString &text);
    void memoryAvailableChanged(bool available);

private:
    // A one-argument function: display := format(f(x)), marker set; a result
    // that is not a finite number ends in errorReset().
    template <typename Function> void applyFunction(Function f);
    // display := format(value); false when the value is not finite.
    [[nodiscard]] bool showResult(double value);
    std::optional<double> displayValue() const;
    void setMemoryAvailable(bool available);
    void setMarker(bool set);

    SettingsStore &m_store;
    SystemClipboard &m_clipboard;
    QLocale m_locale;

    TextField m_display;
    QString m_pendingOperator;
    QString m_storedOperand;
    QString m_newEntryMarker;
    bool m_memoryAvailable = false;
};
