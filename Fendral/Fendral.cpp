// Fendral: the main program. Starts the application, builds the test-field
// window, shows it and runs the event loop until the window closes.
#include "Application.h"
#include "FieldScreen.h"
#include "ScreenSaverInhibitor.h"
#include "Shell.h"
#include "Unit1.h"

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    const StartupRequest request = ReadStartupRequest(argc, argv);
    PrepareToolkit();

    std::thread fonts = ReadFontConfigurationMeanwhile();
    std::unique_ptr<TApplication> application = CreateApplication(argc, argv);
    WatchEndOfSession(*application);
    fonts.join();

    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>();
    } catch (const std::exception& e) {
        Form1 = nullptr;
        std::fprintf(stderr, "fendral: cannot create the main window: %s\n", e.what());
        return 1;
    } catch (...) {
        Form1 = nullptr;
        std::fprintf(stderr, "fendral: cannot create the main window\n");
        return 1;
    }

    ShowMainWindow(*form, request);
    new FieldScreen(*form, QString());
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>(*form);
    application->exec();

    // The screen may blank again; the window and its controls go before the
    // application object.
    inhibitor.reset();
    QApplication::closeAllWindows();
    form.reset();
    application.reset();
    return 0;
}
