// The X background pixel the server fills the field with: from the
// visual's channel masks, and only where each holds the 8 bits a level
// needs, so that the field is exact or the window paints it itself.
#include "DisplayRules.h"

#include <QTest>

#include <cstdint>
#include <optional>

using displaycheck::Visual;
using displaycheck::VisualClass;

Q_DECLARE_METATYPE(std::optional<std::uint32_t>)
Q_DECLARE_METATYPE(displaycheck::Visual)

class FieldSurfaceTest : public QObject {
    Q_OBJECT
private slots:
    static void exactPixelFromTheMasks_data()
    {
        constexpr auto True = VisualClass::TrueColour;
        QTest::addColumn<Visual>("visual");
        QTest::addColumn<std::optional<std::uint32_t>>("pixel");
        // The field at 62 red, 63 green, 192 blue.
        QTest::newRow("24-bit RGB") << Visual{True, 24, 0xFF0000u, 0x00FF00u, 0x0000FFu}
                                    << std::optional<std::uint32_t>(0x3E3FC0u);
        QTest::newRow("24-bit BGR") << Visual{True, 24, 0x0000FFu, 0x00FF00u, 0xFF0000u}
                                    << std::optional<std::uint32_t>(0xC03F3Eu);
        QTest::newRow("32-bit, channels high")
            << Visual{True, 32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u}
            << std::optional<std::uint32_t>(0x3E3FC000u);
        QTest::newRow("16-bit 565")
            << Visual{True, 16, 0xF800u, 0x07E0u, 0x001Fu} << std::optional<std::uint32_t>();
        QTest::newRow("30-bit") << Visual{True, 30, 0x3FF00000u, 0x000FFC00u, 0x000003FFu}
                                << std::optional<std::uint32_t>();
        QTest::newRow("split mask")
            << Visual{True, 24, 0xF0F000u, 0x00000Fu, 0x0000F0u} << std::optional<std::uint32_t>();
        QTest::newRow("no mask") << Visual{True, 24, 0u, 0x00FF00u, 0x0000FFu}
                                 << std::optional<std::uint32_t>();
        // Each window may load its own map into a DirectColor visual.
        QTest::newRow("24-bit direct colour")
            << Visual{VisualClass::DirectColour, 24, 0xFF0000u, 0x00FF00u, 0x0000FFu}
            << std::optional<std::uint32_t>();
        QTest::newRow("8-bit colour map")
            << Visual{VisualClass::PseudoColour, 8, 0u, 0u, 0u} << std::optional<std::uint32_t>();
    }
    static void exactPixelFromTheMasks()
    {
        QFETCH(Visual, visual);
        QFETCH(std::optional<std::uint32_t>, pixel);
        QCOMPARE(displaycheck::ExactPixel(visual, 62, 63, 192), pixel);
    }
};

QTEST_APPLESS_MAIN(FieldSurfaceTest)

#include "FieldSurfaceTest.moc"
