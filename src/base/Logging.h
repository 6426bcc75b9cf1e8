#pragma once

#include <QLoggingCategory>

// The program's diagnostic categories, on standard error. Warnings and
// information show by default; QT_LOGGING_RULES="quillet.*.debug=true" adds
// the detail.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcClipboard)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcTimer)
Q_DECLARE_LOGGING_CATEGORY(lcStartUp)

// Qt warns at every failed clipboard attempt ("Cannot set X11 selection
// owner"), hundreds of times under load. Once installed, each kind of Qt
// clipboard warning is said once per run of failures and the repeats are
// counted; clipboardWorked() ends the run (the count shows as detail).
void sayQtClipboardWarningsOnce();
void clipboardWorked();
