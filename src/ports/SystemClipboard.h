#pragma once

#include <QString>
#include <functional>
#include <utility>

// What one read of the clipboard found.
struct ClipboardRead
{
    enum class Status
    {
        Text,   // a text, possibly the empty text
        NoText, // an empty clipboard, or content without a text we may take
        Failed, // the clipboard could not be read this time
    };
    Status status = Status::NoText;
    QString text;

    static ClipboardRead ofText(const QString &t) { return {Status::Text, t}; }
    static ClipboardRead noText() { return {Status::NoText, {}}; }
    static ClipboardRead failed() { return {Status::Failed, {}}; }
};

// The program's only way to the system clipboard, plain text only. Every write
// is clear() followed at once by writeText().
class SystemClipboard
{
public:
    virtual ~SystemClipboard() = default;
    virtual ClipboardRead readText() = 0;
    virtual bool clear() = 0;
    virtual bool writeText(const QString &text) = 0;
    // True only when the platform says that no program holds the clipboard, as
    // after the program that last copied has ended; false when unsure.
    virtual bool hasNoOwner() = 0;

    // Whether every change of the clipboard's content reaches the change
    // handler, so that a clipboard that did not change needs no reading.
    virtual bool reportsChanges() const { return false; }

    // Called when the clipboard may hold something new, and when the answer of
    // a read that readText() started arrives: the history polls at once
    // instead of at its next tick.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

protected:
    void changed()
    {
        if (m_changeHandler)
            m_changeHandler();
    }

private:
    std::function<void()> m_changeHandler;
};
