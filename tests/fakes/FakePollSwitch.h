#pragma once

#include "PollSwitch.h"

#include <QStringList>

// Records suspend and re-arm calls; with a shared log (for example a
// FakeClipboard's calls) it shows their order among the clipboard calls.
class FakePollSwitch : public PollSwitch
{
public:
    explicit FakePollSwitch(QStringList *sharedLog = nullptr) : log(sharedLog) {}

    void suspendPoll() override
    {
        armed = false;
        ++suspends;
        if (log)
            log->append(QStringLiteral("suspend"));
    }
    void rearmPoll() override
    {
        armed = true;
        ++rearms;
        if (log)
            log->append(QStringLiteral("rearm"));
    }

    QStringList *log = nullptr;
    bool armed = true;
    int suspends = 0;
    int rearms = 0;
};
