// The real program on an X display whose default visual is 8-bit
// pseudo-colour (a colour map): the options that report on the screens
// run as on any display, and only opening the field is refused.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// Runs the built program against a private Xvfb whose only screen is 8 bits deep, and compares
// exit code, standard output and standard error with a table of rows. initTestCase starts the
// server once and leaves its name in display_, which each row puts in the program's environment;
// cleanupTestCase stops the server after the last row. A failure in initTestCase keeps the rows
// from running.
class PseudoColourTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Runs in the child between fork and exec, and the setting survives the exec: Xvfb gets
        // SIGTERM if the test dies before cleanupTestCase.
        xvfb_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // With -displayfd 1 the server picks a free display number itself and writes it to
        // standard output, so parallel runs do not collide.
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1024x768x8"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
        QVERIFY(xvfb_.waitForStarted());
        QByteArray number;
        // The macro evaluates its expression repeatedly, so += gathers a number that arrives in
        // pieces; the newline marks it complete. "9" and then "9\n" give ":99" below.
        QTRY_VERIFY_WITH_TIMEOUT((number += xvfb_.readAllStandardOutput()).contains('\n'), 20000);
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    void cleanupTestCase()
    {
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }

    void onAColourMapDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");      // a line of standard output
        QTest::addColumn<QString>("errorOutput"); // all of standard error
        QTest::newRow("--list-screens")
            << QStringList{QStringLiteral("--list-screens")} << 0
            << QStringLiteral("1024x768+0+0  8 bits  primary") << QString();
        QTest::newRow("--check-display")
            << QStringList{QStringLiteral("--check-display")} << 1
            << QStringLiteral(": 8-bit colour through a colour map: the levels shown are "
                              "whatever the map holds")
            << QString();
        QTest::newRow("the field")
            << QStringList{} << 1 << QString()
            << QStringLiteral("fendral: cannot show the field: the X display's visual is 8-bit "
                              "pseudo-colour, not true colour of 15 bits or more\n");
        QTest::newRow("the field on a named screen")
            << QStringList{QStringLiteral("--screen"), QStringLiteral("screen")} << 1 << QString()
            << QStringLiteral("fendral: cannot show the field: the X display's visual is 8-bit "
                              "pseudo-colour, not true colour of 15 bits or more\n");
    }
    void onAColourMapDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, errorOutput);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        // Names a socket that does not exist in the fresh directory, so the program cannot reach
        // the session bus of whoever runs the test.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home_.filePath(QStringLiteral("no-bus")));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(FENDRAL_PROGRAM), arguments);
        // A program that opened the field and stayed up would fail here, by time-out.
        QVERIFY(program.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(out + err));
        // An empty expected output is contained in anything, so the two field rows do not
        // constrain standard output.
        QVERIFY2(out.contains(output), qPrintable(out));
        // Compared whole, so one extra warning fails the row.
        QCOMPARE(err, errorOutput);
    }

private:
    QTemporaryDir home_;
    QProcess xvfb_;
    QString display_;
};

// The test itself needs no display, as Xvfb starts only in initTestCase.
QTEST_GUILESS_MAIN(PseudoColourTest)

#include "PseudoColourTest.moc"
