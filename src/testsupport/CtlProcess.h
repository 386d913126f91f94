#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kt9::test {

// What one run of kt9ctl said and how it ended.
struct CtlRun {
    int status = -1; // -1: it crashed or did not end within a minute
    QString out;
    QString err;
};

// Runs the kt9ctl that KT9CTL_PATH names to its end.
CtlRun runCtl(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace kt9::test
