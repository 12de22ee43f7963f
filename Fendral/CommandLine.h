// What the program reads of its command line. The window takes no
// arguments; these are the program's own, read before the toolkit starts
// (Qt itself is given the program name alone), so that --help and --version
// answer without a display.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct StartupRequest {
    // The X toolkit's "-iconic": start minimised, the window hidden until
    // the user restores it. X11 only.
    bool minimised = false;
    // --screen NAME: the screen to open on; none given, the primary screen.
    // An empty name is a name like any other, of no screen.
    std::optional<std::string> screen;
};

struct CommandLine {
    enum class Action {
        Run,          // show the field
        PrintHelp,    // print the usage and end
        PrintVersion, // print the version and end
        ListScreens,  // print the screens and end
        CheckDisplay, // print what keeps each screen from showing the levels exactly
    };
    // The first option that ends the program wins.
    Action action = Action::Run;
    StartupRequest startup;
    // One line each for standard error, in the order given: arguments the
    // program does not know, or an option without its value. The program
    // runs as if they were not there.
    std::vector<std::string> complaints;
};

// One option of the program. Adding one is a row in the table of
// CommandLine.cpp and the handling of what it sets.
struct CommandLineOption {
    std::string_view name;     // "--help", "-iconic"
    std::string_view alias;    // "-h", or empty
    std::string_view argument; // the value's name in the usage ("NAME"); empty: no value
    std::string_view help;     // one line for the usage
    // Records the option, and its value where it takes one.
    void (*apply)(CommandLine& line, std::string_view value);
};

// The program's options, in the order the usage lists them.
std::span<const CommandLineOption> CommandLineOptions();

// Reads the arguments after the program name. A value goes in the next
// argument or after '=' ("--name=value").
CommandLine ReadCommandLine(std::span<const std::string_view> arguments,
                            std::span<const CommandLineOption> options = CommandLineOptions());
CommandLine ReadCommandLine(int argc, const char* const* argv);

// "Usage: fendral [OPTION]..." and a line for each option.
std::string UsageText(std::span<const CommandLineOption> options = CommandLineOptions());

// "fendral 0.1.0", the version the build was configured with.
std::string VersionText();
