// The X background pixel the server fills the field with: from the
// visual's channel masks, and only where each holds the 8 bits a level
// needs, so that the field is exact or the window paints it itself.
#include "FieldSurface.h"

#include <QColor>
#include <QTest>

#include <cstdint>
#include <optional>

Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

class FieldSurfaceTest : public QObject {
    Q_OBJECT
private slots:
    static void exactPixelFromTheMasks_data()
    {
        QTest::addColumn<std::uint32_t>("red");
        QTest::addColumn<std::uint32_t>("green");
        QTest::addColumn<std::uint32_t>("blue");
        QTest::addColumn<std::optional<std::uint32_t>>("pixel");
        // The field at 62 red, 63 green, 192 blue.
        QTest::newRow("24-bit RGB")
            << 0xFF0000u << 0x00FF00u << 0x0000FFu << std::optional<std::uint32_t>(0x3E3FC0u);
        QTest::newRow("24-bit BGR")
            << 0x0000FFu << 0x00FF00u << 0xFF0000u << std::optional<std::uint32_t>(0xC03F3Eu);
        QTest::newRow("32-bit, channels high") << 0xFF000000u << 0x00FF0000u << 0x0000FF00u
                                               << std::optional<std::uint32_t>(0x3E3FC000u);
        QTest::newRow("16-bit 565")
            << 0xF800u << 0x07E0u << 0x001Fu << std::optional<std::uint32_t>();
        QTest::newRow("30-bit") << 0x3FF00000u << 0x000FFC00u << 0x000003FFu
                                << std::optional<std::uint32_t>();
        QTest::newRow("split mask")
            << 0xF0F000u << 0x00000Fu << 0x0000F0u << std::optional<std::uint32_t>();
        QTest::newRow("no mask") << 0u << 0x00FF00u << 0x0000FFu << std::optional<std::uint32_t>();
    }
    static void exactPixelFromTheMasks()
    {
        QFETCH(std::uint32_t, red);
        QFETCH(std::uint32_t, green);
        QFETCH(std::uint32_t, blue);
        QFETCH(std::optional<std::uint32_t>, pixel);
        QCOMPARE(FieldSurface::ExactPixel(QColor(62, 63, 192), red, green, blue), pixel);
    }
};

QTEST_APPLESS_MAIN(FieldSurfaceTest)

#include "FieldSurfaceTest.moc"
