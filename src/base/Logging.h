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
