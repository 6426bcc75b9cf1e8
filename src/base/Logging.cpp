#include "Logging.h"

Q_LOGGING_CATEGORY(lcStore, "quillet.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClipboard, "quillet.clipboard", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "quillet.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "quillet.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTimer, "quillet.timer", QtInfoMsg)
// Start-up time and memory are detail, reported only on request.
Q_LOGGING_CATEGORY(lcStartUp, "quillet.startup", QtWarningMsg)
