// SPDX-License-Identifier: MIT
#include "tests/support/child_process.h"

#include <sys/prctl.h>

#include <csignal>

// Has the kernel kill the child when the thread that started it ends, so even a crashed test
// leaves none running.
void StartChild(QProcess& Process, const QString& Program, const QStringList& Arguments,
                const QProcessEnvironment& Environment, const std::function<void()>& ChildSetUp)
{
    Process.setProcessEnvironment(Environment);
    Process.setChildProcessModifier([ChildSetUp] {
        // Set in the child because a fork clears it; it then survives the exec of an ordinary
        // program.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (ChildSetUp)
            ChildSetUp();
    });
    Process.start(Program, Arguments);
}

void StopChild(QProcess& Process)
{
    constexpr int WaitMs = 20000;  // a killed child ends at once; this bounds a stuck system
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.kill();
    // Also reaps the child, leaving Process ready for another start.
    Process.waitForFinished(WaitMs);
}
