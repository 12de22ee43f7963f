// Fendral: the main program. Reads its own few options, starts the
// application, builds the test-field window, shows it and runs the event loop
// until the window closes.
#include "Application.h"
#include "CommandLine.h"
#include "FullScreenGuard.h"
#include "FullScreenKeeper.h"
#include "ScreenCommands.h"
#include "ScreenFollower.h"
#include "ScreenSaverInhibitor.h"
#include "SessionEnd.h"
#include "ShowWindow.h"
#include "Startup.h"
#include "Unit1.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard input, output or error closed by whoever started the program
// would hand their numbers to the next file it opens, the X connection or a
// pipe, and the program's own lines would be written into it. Each closed
// one is opened on /dev/null before anything else is opened, the wrong way
// round (output read-only, input write-only), so that using it still fails
// as it did closed: an option whose output is closed still ends with 1.
void HoldClosedStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number: fd itself, as those below it are open by now.
        ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    }
}

// Exit code 1 where the text could not be written (a closed or full output).
int PrintAndEnd(const std::string& text)
{
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

// One line on stderr for each argument the program does not take.
void SayComplaints(const CommandLine& line)
{
    for (const std::string& complaint : line.complaints) {
        std::fprintf(stderr, "%s\n", complaint.c_str());
    }
}

// The options answered without a display (--help, --version): their exit
// code; none for the others.
std::optional<int> AnswerWithoutDisplay(CommandLine::Action action)
{
    switch (action) {
    case CommandLine::Action::PrintHelp:
        return PrintAndEnd(UsageText());
    case CommandLine::Action::PrintVersion:
        return PrintAndEnd(VersionText());
    case CommandLine::Action::Run:
    case CommandLine::Action::ListScreens:
    case CommandLine::Action::CheckDisplay:
        break;
    }
    return std::nullopt;
}

// The options that look at the screens (--list-screens, --check-display):
// they need the toolkit, not the field. --check-display with --screen NAME
// checks that screen alone. Their exit code; none for the others.
std::optional<int> AnswerAboutTheScreens(CommandLine::Action action, QScreen* asked)
{
    switch (action) {
    case CommandLine::Action::ListScreens:
        PrintScreens(stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::CheckDisplay: {
        const QFont layoutFont = TForm1::DesignFontForScreen();
        const int exact =
            PrintDisplayCheck(stdout, layoutFont, TForm1::TextHeight(layoutFont), asked);
        return std::fflush(stdout) == 0 ? exact : 1;
    }
    default:
        return std::nullopt;
    }
}

// The test-field window, or null after one line on stderr.
std::unique_ptr<TForm1> CreateMainWindow()
{
    try {
        return std::make_unique<TForm1>();
    } catch (const std::exception& e) {
        Form1 = nullptr;
        std::fprintf(stderr, "fendral: cannot create the main window: %s\n", e.what());
    } catch (...) {
        Form1 = nullptr;
        std::fprintf(stderr, "fendral: cannot create the main window\n");
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    HoldClosedStandardDescriptors();
    EndOnSessionSignals();
    // Read before the toolkit starts: --help and --version need no display.
    const CommandLine line = ReadCommandLine(argc, argv);
    SayComplaints(line);
    if (const std::optional<int> code = AnswerWithoutDisplay(line.action)) {
        return *code;
    }

    // The toolkit connects to the display while the fonts are read.
    PrepareToolkit();
    std::thread fonts = ReadFontConfigurationMeanwhile();
    std::unique_ptr<TApplication> application = CreateApplication(argc, argv);
    WatchEndOfSession(*application);
    fonts.join();
    SayWhenNoFonts();
    // A screen asked for that is not there is the same error whatever the
    // program was to do with it.
    const StartupRequest& request = line.startup;
    QScreen* screen = nullptr;
    if (request.screen && !(screen = ScreenAskedFor(*request.screen))) {
        return 2;
    }
    if (const std::optional<int> code = AnswerAboutTheScreens(line.action, screen)) {
        return *code;
    }

    EndUnlessTheFieldCanShow(screen);
    std::unique_ptr<TForm1> form = CreateMainWindow();
    if (!form) {
        return 1;
    }
    ShowMainWindow(*form, request, screen);
    // The field follows its screen; owned by the window.
    new ScreenFollower(*form, QString::fromStdString(request.screen.value_or(std::string())));
    // Full screen asked for again where it is taken away: under an X11
    // window manager that drops the full-screen state or size, and by a
    // compositor that takes it while another window has the focus. Each
    // does nothing off its own platform; both are owned by the window.
    if (!request.minimised) {
        new FullScreenKeeper(*form);
    }
    if (form->isFullScreen()) {
        new FullScreenGuard(*form);
    }
    // The screen neither blanks nor dims while the field is on it.
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>(*form);
    // 0, or 1 where the window could not be shown.
    const int code = application->exec();
    StopWatchingEndOfSession();

    // The screen may blank again; the window and its controls go before the
    // application object.
    inhibitor.reset();
    QApplication::closeAllWindows();
    form.reset();
    EndWithinAMoment(code);
    application.reset();
    return code;
}
