/*
 * Starts a program, blocks until it ends and returns its exit code and output as text.
 */
#include "CtlProcess.h"

#include <QProcess>

namespace kt9::test {

CtlRun runCtl(const QStringList& arguments, const QProcessEnvironment& environment) {
    constexpr int kTimeoutMs = 60000;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("KT9CTL_PATH"), arguments);
    CtlRun run;
    // A program that cannot be started ends up here too, and the caller gets status -1 with both
    // texts empty.
    if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace kt9::test
