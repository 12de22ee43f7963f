// Start-up: the toolkit's settings, the font configuration read while the
// toolkit connects, and the application object, or one clear line on stderr
// where there is no display that can show the field.
#pragma once

#include <QString>

#include <memory>
#include <thread>

class QScreen;
class TApplication;

// Settings that must be in place before the toolkit starts: the window is
// scaled by its own rule, so Qt's scaling must not compound with it.
void PrepareToolkit();

// Reads the system's font configuration (its files and the font caches) on a
// thread of its own, while the toolkit connects to the display. The first
// text laid out needs it; the thread runs at batch priority, so that the
// scheduler favours the main thread's connection over it. Join the thread
// before the first text is laid out.
[[nodiscard]] std::thread ReadFontConfigurationMeanwhile();

// Says so on stderr where the font configuration found no font at all.
// After the thread above is joined.
void SayWhenNoFonts();

// The application object. Where there is no display to connect to, the
// program ends here with exit code 1 after one clear line on stderr.
std::unique_ptr<TApplication> CreateApplication(int& argc, char** argv);

// Where the display cannot show the field (its visual, DisplayRules.h), on
// `screen` where one is asked for (a server's X screens each have a visual
// of their own), ends the program with exit code 1 after one clear line on
// stderr. Only the field needs this: the options that report on the
// screens run on any display the toolkit opens.
void EndUnlessTheFieldCanShow(const QScreen* screen = nullptr);

// The line that says why the toolkit could not connect, from what Qt said
// while trying (its warnings, one a line, and its last, fatal message) and
// the environment.
QString ConnectionFailure(const QString& qtWarnings, const QString& qtFatal);
