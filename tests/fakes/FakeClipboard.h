#pragma once

#include "SystemClipboard.h"

#include <QStringList>

// In-memory clipboard that logs every call and can be told to fail.
class FakeClipboard : public SystemClipboard
{
public:
    ClipboardRead readText() override
    {
        calls.append(QStringLiteral("read"));
        if (failRead)
            return ClipboardRead::failed();
        return hasText ? ClipboardRead::ofText(text) : ClipboardRead::noText();
    }
    bool clear() override
    {
        calls.append(QStringLiteral("clear"));
        if (failClear)
            return false;
        hasText = false;
        text.clear();
        return true;
    }
    bool writeText(const QString &t) override
    {
        calls.append(QStringLiteral("write:") + t);
        if (failWrite)
            return false;
        hasText = true;
        text = t;
        noOwner = false;
        return true;
    }

    bool hasNoOwner() override
    {
        calls.append(QStringLiteral("owner?"));
        return noOwner;
    }

    // Another program copies a text, or a picture (no text).
    void copyText(const QString &t)
    {
        hasText = true;
        text = t;
        noOwner = false;
    }
    void copyPicture()
    {
        hasText = false;
        text.clear();
        noOwner = false;
    }
    // The program that last copied has ended, and its content with it.
    void ownerExits()
    {
        hasText = false;
        text.clear();
        noOwner = true;
    }
    bool reportsChanges() const override { return reports; }
    // The platform announces a change, as it does when another program copies.
    void announceChange() { changed(); }

    int writeCount() const { return calls.filter(QStringLiteral("write:")).size(); }

    bool hasText = false;
    QString text;
    QStringList calls;
    bool noOwner = false;
    bool reports = false;
    bool failRead = false, failClear = false, failWrite = false;
};
