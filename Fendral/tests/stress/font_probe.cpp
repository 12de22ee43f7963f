// Tells which font the toolkit hands out for a family at a pixel size, on the
// display and with the font configuration of the environment it runs in.
//
//   font_probe FAMILY PIXELS   prints: family-used <TAB> line-height <TAB> listed
//     listed is 1 when FAMILY is among the font database's families, else 0.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: font_probe FAMILY PIXELS\n", stderr);
        return 2;
    }
    // As the program does: no scaling of its own by the toolkit.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    const QString family = QString::fromLocal8Bit(argv[1]);
    QFont font(family);
    font.setPixelSize(std::atoi(argv[2]));
    font.setStyleStrategy(QFont::PreferDefault);
    const bool listed = QFontDatabase::families().contains(family);
    std::printf("%s\t%d\t%d\n", QFontInfo(font).family().toUtf8().constData(),
                QFontMetrics(font).height(), listed ? 1 : 0);
    return 0;
}
