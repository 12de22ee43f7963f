/*
 * Answers the options about screens by walking the toolkit's list of them. Listing and lookup both
 * take names from x11::ScreenName(), so what one shows is what the other compares. The screen
 * found by name can be passed on as `only`, which narrows the display check to it. Names pass
 * through PrintableText() on output, never before a comparison.
 */
#include "ScreenCommands.h"

#include "DisplayRules.h"
#include "PrintableText.h"
#include "ScreenFacts.h"
#include "X11.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace {

// A screen of 1920 by 1080 to the right of another as wide gives "1920x1080+1920+0". The plus
// signs are fixed, so a negative offset reads "+-1920".
std::string Geometry(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
}

// "cannot be known off X11 (...)", "cannot be known: the X server has ...".
std::string CannotBeKnown(const std::string& why)
{
    return "cannot be known" + std::string(why.starts_with("off ") ? " " : ": ") + why;
}

} // namespace

void PrintScreens(std::FILE* out)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        std::fprintf(out, "%s  %s  %d bits%s\n",
                     PrintableText(x11::ScreenName(*screen).toStdString()).c_str(),
                     Geometry(screen->geometry()).c_str(), screen->depth(),
                     screen == primary ? "  primary" : "");
    }
}

int PrintDisplayCheck(std::FILE* out, const QFont& layoutFont, int textHeight, const QScreen* only)
{
    bool exact = true;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (only && screen != only) {
            continue;
        }
        displaycheck::Unknown unknown;
        // No window exists at this point, hence the null. `unknown` receives the reasons that are
        // printed below for whichever part of the facts is empty.
        const displaycheck::ScreenFacts facts =
            displaycheck::ReadScreenFacts(*screen, nullptr, &unknown);
        const std::string name = "screen '" + PrintableText(facts.name) + "'";
        std::fprintf(out, "%s: %s%s\n", name.c_str(), Geometry(screen->geometry()).c_str(),
                     screen == primary ? ", primary" : "");
        // The strings made here last until the fprintf call ends, which keeps their c_str() valid.
        // A pointer stored in a variable beforehand would dangle.
        std::fprintf(out, "%s: %s\n", name.c_str(),
                     facts.visual ? displaycheck::VisualSummary(*facts.visual).c_str()
                                  : ("the pixel format " + CannotBeKnown(unknown.visual)).c_str());
        std::fprintf(out, "%s: %s\n", name.c_str(),
                     facts.gamma ? displaycheck::GammaSummary(*facts.gamma).c_str()
                                 : ("the gamma ramp " + CannotBeKnown(unknown.gamma)).c_str());
        for (const std::string& line : displaycheck::PanelLines(facts).report) {
            std::fprintf(out, "%s\n", PrintableText(line).c_str());
        }
        // One screen with a finding settles the exit code for good. The panel lines printed above
        // have no part in it.
        exact = exact && displaycheck::Findings(facts).empty();
    }
    // Adding 0.5 before the cast rounds to the nearest whole number: 95.6 becomes 96, not 95. The
    // figure is the primary screen's even when `only` names another.
    const int dpi = primary ? static_cast<int>(primary->logicalDotsPerInchY() + 0.5) : 0;
    // QFontInfo tells which font was really matched, which can differ from the one `layoutFont`
    // asks for.
    const QFontInfo font(layoutFont);
    std::fprintf(out, "layout: %d dpi, font '%s' at %d px, line height %d px\n", dpi,
                 PrintableText(font.family().toStdString()).c_str(), font.pixelSize(), textHeight);
    std::fprintf(out, "not known to this check: the panel's own processing (its dithering, "
                      "overdrive, picture modes)\n");
    return exact ? 0 : 1;
}

QScreen* ScreenAskedFor(const std::string& name)
{
    const QString wanted = QString::fromStdString(name);
    QStringList names;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QString named = x11::ScreenName(*screen);
        if (named == wanted) {
            return screen;
        }
        // Names passed over are collected on the way, so that a failed search can list them all
        // without a second walk. The match is exact, upper and lower case included.
        names << named;
    }
    std::fprintf(stderr, "fendral: no screen is named '%s'; the screens are: %s\n",
                 PrintableText(name).c_str(),
                 PrintableText(names.join(QStringLiteral(", ")).toStdString()).c_str());
    return nullptr;
}
