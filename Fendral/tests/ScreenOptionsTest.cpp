// The real program's options that report on the screens, on X displays the
// field cannot be shown on or that lack what a part of the check needs:
// they report on any display the program can open, and only opening the
// field is refused. Each row has an Xvfb of its own.
#include "Harness.h"

#include <QProcess>
#include <QTest>

namespace {

const QString FieldRefused =
    QStringLiteral("fendral: cannot show the field: the X display's visual is 8-bit "
                   "pseudo-colour, not true colour of 15 bits or more\n");

} // namespace

class ScreenOptionsTest : public QObject {
    Q_OBJECT
private slots:
    static void reportOnAnyDisplay_data()
    {
        QTest::addColumn<QStringList>("server"); // Xvfb's arguments past its display
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output");  // line ends of standard output
        QTest::addColumn<QString>("errorOutput"); // all of standard error

        // 8-bit pseudo-colour: a colour map.
        const QStringList colourMap{QStringLiteral("-screen"), QStringLiteral("0"),
                                    QStringLiteral("1024x768x8")};
        QTest::newRow("colour map: --list-screens")
            << colourMap << QStringList{QStringLiteral("--list-screens")} << 0
            << QStringList{QStringLiteral("  1024x768+0+0  8 bits  primary")} << QString();
        QTest::newRow("colour map: --check-display")
            << colourMap << QStringList{QStringLiteral("--check-display")} << 1
            << QStringList{QStringLiteral(": 1024x768+0+0, primary"),
                           QStringLiteral(": 8-bit colour through a colour map: the levels "
                                          "shown are whatever the map holds")}
            << QString();
        QTest::newRow("colour map: the field")
            << colourMap << QStringList{} << 1 << QStringList{} << FieldRefused;
        QTest::newRow("colour map: the field on a screen named")
            << colourMap << QStringList{QStringLiteral("--screen"), QStringLiteral("screen")} << 1
            << QStringList{} << FieldRefused;

        // A screen asked for that is not there: the same line and exit 2,
        // whatever the program was to do; one that is there is the one checked.
        const QStringList plain{QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1024x768x24")};
        const QString noSuchScreen =
            QStringLiteral("fendral: no screen is named 'nope'; the screens are: screen\n");
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("--screen"), QStringLiteral("nope")},
              QStringList{QStringLiteral("--screen"), QStringLiteral("nope"),
                          QStringLiteral("--check-display")},
              QStringList{QStringLiteral("--check-display"), QStringLiteral("--screen=nope")},
              QStringList{QStringLiteral("--screen"), QStringLiteral("nope"),
                          QStringLiteral("--list-screens")}}) {
            QTest::addRow("unknown screen: %s", qPrintable(arguments.join(QLatin1Char(' '))))
                << plain << arguments << 2 << QStringList{} << noSuchScreen;
        }
        QTest::newRow("known screen: --check-display")
            << plain
            << QStringList{QStringLiteral("--screen"), QStringLiteral("screen"),
                           QStringLiteral("--check-display")}
            << 0 << QStringList{QStringLiteral("screen 'screen': 1024x768+0+0, primary")}
            << QString();

        // Two X screens, the second of a colour map: the field is refused
        // there, and only there.
        const QStringList secondColourMap{
            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
            QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("800x600x8")};
        QTest::newRow("second X screen of a colour map: the field there")
            << secondColourMap
            << QStringList{QStringLiteral("--screen"), QStringLiteral("screen.1")} << 1
            << QStringList{} << FieldRefused;
        QTest::newRow("second X screen of a colour map: --check-display")
            << secondColourMap << QStringList{QStringLiteral("--check-display")} << 1
            << QStringList{QStringLiteral("screen 'screen': 24-bit colour, 8 bits per channel: "
                                          "every level is shown as it is"),
                           QStringLiteral("screen 'screen.1': 8-bit colour through a colour map: "
                                          "the levels shown are whatever the map holds")}
            << QString();

        // No RandR: the pixel format is known all the same, the gamma ramp
        // is not.
        const QStringList noRandR{QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1024x768x24"), QStringLiteral("-extension"),
                                  QStringLiteral("RANDR")};
        QTest::newRow("no RandR: --check-display")
            << noRandR << QStringList{QStringLiteral("--check-display")} << 0
            << QStringList{QStringLiteral(": 24-bit colour, 8 bits per channel: every level is "
                                          "shown as it is"),
                           QStringLiteral(": the gamma ramp cannot be known: the X server has no "
                                          "RandR")}
            << QString();
    }
    static void reportOnAnyDisplay()
    {
        QFETCH(QStringList, server);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        QFETCH(QString, errorOutput);

        const harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::Child xvfb;
        const QString display = harness::StartXvfbWith(xvfb, runtime, server);
        QVERIFY2(!display.isEmpty(), "Xvfb did not start");

        harness::Child program;
        program.start(harness::ProgramPath(), arguments,
                      harness::XProgramEnvironment(runtime, display));
        QVERIFY(program->waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(program->readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program->readAllStandardError());

        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QVERIFY2(program->exitCode() == exitCode, qPrintable(out + err));
        for (const QString& line : output) {
            QVERIFY2(out.contains(line + QLatin1Char('\n')), qPrintable(out));
        }
        if (output.isEmpty()) {
            QCOMPARE(out, QString());
        }
        QCOMPARE(err, errorOutput);
    }
};

QTEST_GUILESS_MAIN(ScreenOptionsTest)

#include "ScreenOptionsTest.moc"
