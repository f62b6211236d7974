#pragma once

#include "installer/install.h"

#include <cstdio>

// For a helper process of the tests: writes every message to standard error
// as the installer's log holds it (a critical line with its origin).
inline void writeLogLinesToStandardError()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(logLineText(type, context, message)));
    });
}
