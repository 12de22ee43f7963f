// The program's start-up: what it reads of the command line.
#include "Shell.h"

#include <QTest>

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void startupRequestReadsOnlyIconic()
    {
        // Writable arrays, since argv is a char**; the counts 2 and 3 leave out the closing null.
        // The unknown -geometry stands first, so -iconic must be found beyond it.
        char name[] = "fendral";
        char iconic[] = "-iconic";
        char other[] = "-geometry";
        char* plain[] = {name, other, nullptr};
        char* minimised[] = {name, other, iconic, nullptr};
        QVERIFY(!ReadStartupRequest(2, plain).minimised);
        QVERIFY(ReadStartupRequest(3, minimised).minimised);
    }
};

QTEST_GUILESS_MAIN(ShellTest)

#include "ShellTest.moc"
