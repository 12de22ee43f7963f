/*
 * Looks each argument up in one table of options and lets the row found write its setting into the
 * CommandLine that is handed back. The usage text is built from the same kind of table, so a new
 * row is both read and listed. Reading prints nothing and does not stop at a bad argument: a
 * complaint is stored and the loop goes on, leaving output and exit codes to the caller.
 */
#include "CommandLine.h"

#include "PrintableText.h"

#include <algorithm>
#include <array>

#ifndef FENDRAL_VERSION
#error "FENDRAL_VERSION is set by the build from the project's version"
#endif

namespace {

// Run doubles as "nothing chosen yet", so a later ending option finds the action taken and changes
// nothing: "--version --help" prints the version.
void SetAction(CommandLine& line, CommandLine::Action action)
{
    if (line.action == CommandLine::Action::Run) {
        line.action = action;
    }
}

// The lambdas must capture nothing, as they are stored in the plain function pointer `apply`. A
// row whose third field is empty gets an empty value, which its lambda leaves unused.
constexpr std::array Options{
    CommandLineOption{"--help", "-h", "", "print this help and exit",
                      [](CommandLine& line, std::string_view) {
                          SetAction(line, CommandLine::Action::PrintHelp);
                      }},
    CommandLineOption{"--version", "", "", "print the version and exit",
                      [](CommandLine& line, std::string_view) {
                          SetAction(line, CommandLine::Action::PrintVersion);
                      }},
    CommandLineOption{"-iconic", "", "", "start minimised (X11 only; ignored on Wayland)",
                      [](CommandLine& line, std::string_view) { line.startup.minimised = true; }},
    CommandLineOption{"--screen", "", "NAME", "open on screen NAME (as --list-screens names it)",
                      [](CommandLine& line, std::string_view value) {
                          line.startup.screen = std::string(value);
                      }},
    CommandLineOption{"--list-screens", "", "",
                      "print the screens: name, geometry, depth, primary; exit",
                      [](CommandLine& line, std::string_view) {
                          SetAction(line, CommandLine::Action::ListScreens);
                      }},
    CommandLineOption{"--check-display", "", "",
                      "check the screens; exit 0 if all show every level exactly",
                      [](CommandLine& line, std::string_view) {
                          SetAction(line, CommandLine::Action::CheckDisplay);
                      }},
};

// Without the check for an empty alias, an empty argument ("") would equal the alias of the first
// row that has none and be taken for --version.
bool Names(const CommandLineOption& option, std::string_view name)
{
    return name == option.name || (!option.alias.empty() && name == option.alias);
}

} // namespace

std::span<const CommandLineOption> CommandLineOptions() { return Options; }

CommandLine ReadCommandLine(std::span<const std::string_view> arguments,
                            std::span<const CommandLineOption> options)
{
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // "--name=value" names the option before the '='.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        // With no '=', `equals` is npos and substr() keeps the whole argument. "-iconic=1" is not
        // split either, having a single dash, and so matches no row.
        const std::string_view name = argument.substr(0, equals);
        const auto option = std::ranges::find_if(
            options, [name](const CommandLineOption& o) { return Names(o, name); });
        // A value given to an option that takes none refuses the whole argument: "--help=x" is
        // reported and prints no help.
        if (option == options.end() || (equals != argument.npos && option->argument.empty())) {
            line.complaints.push_back("fendral: ignoring unknown argument '" +
                                      PrintableText(argument) + "'");
            continue;
        }
        std::string_view value;
        if (!option->argument.empty()) {
            if (equals != argument.npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like: "--screen --help" asks for a
                // screen named "--help". Stepping `i` keeps the value from being read again as an
                // option. "--screen=" takes the branch above and gives an empty value.
                value = arguments[++i];
            } else {
                line.complaints.push_back("fendral: ignoring '" + PrintableText(argument) +
                                          "': it needs a value " + std::string(option->argument));
                continue;
            }
        }
        // Repeated options are applied in turn, so "--screen A --screen B" leaves B, whereas of
        // two actions the first stays.
        option->apply(line, value);
    }
    return line;
}

CommandLine ReadCommandLine(int argc, const char* const* argv)
{
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) {
        // The views point into argv. The result keeps none of them, since complaints and the
        // screen name are stored as strings of their own.
        arguments.emplace_back(argv[i]);
    }
    return ReadCommandLine(arguments);
}

std::string UsageText(std::span<const CommandLineOption> options)
{
    std::string text = "Usage: fendral [OPTION]...\n"
                       "Covers the screen with one uniform colour for checking a display.\n"
                       "\n"
                       "Options:\n";
    // The left column is built first because the padding needs its longest entry. In the program's
    // own table that is "--check-display" with 15 characters, so "-h, --help" with 10 is followed
    // by 15 - 10 + 2 = 7 spaces.
    std::vector<std::string> names;
    std::size_t width = 0;
    for (const CommandLineOption& option : options) {
        std::string name = option.alias.empty()
                               ? std::string(option.name)
                               : std::string(option.alias) + ", " + std::string(option.name);
        if (!option.argument.empty()) {
            name += " " + std::string(option.argument);
        }
        width = std::max(width, name.size());
        names.push_back(std::move(name));
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        text += "  " + names[i] + std::string(width - names[i].size() + 2, ' ') +
                std::string(options[i].help) + "\n";
    }
    text += "\n"
            "Any other argument is reported on standard error and ignored.\n"
            "Quit with a left double-click on the field (not on a control), or with the\n"
            "window manager's close (Alt+F4 on most desktops). Escape does nothing.\n";
    return text;
}

std::string VersionText() { return std::string("fendral ") + FENDRAL_VERSION + "\n"; }
