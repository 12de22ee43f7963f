// Text from outside as it is printed: a table of what stands and what is
// escaped.
#include "PrintableText.h"

#include <QTest>

// Qt Test pairs a slot with the table slot of the same name plus "_data", so the two have to be
// renamed together.
class PrintableTextTest : public QObject {
    Q_OBJECT
private slots:
    void escapesControlsAndBadBytes_data()
    {
        // Byte arrays keep NUL and malformed UTF-8 intact. Column names and types have to match
        // the QFETCH lines.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        const auto row = [](const char* name, QByteArray text, QByteArray shown) {
            QTest::newRow(name) << text << shown;
        };
        row("plain", "HDMI-1", "HDMI-1");
        row("empty", "", "");
        row("spaces and quotes stand", "a b 'c' \"d\"", "a b 'c' \"d\"");
        row("colour escape", "\x1b[31mRED\x1b[0m", "\\e[31mRED\\e[0m");
        row("a forged line", "a\nfendral: fake line", "a\\nfendral: fake line");
        row("carriage return", "ok\rgone", "ok\\rgone");
        row("named C0", QByteArray("\a\b\t\v\f"), "\\a\\b\\t\\v\\f");
        row("other C0", QByteArray("\x01\x1f", 2), "\\x01\\x1f");
        // The length is given because a plain literal would end at the NUL.
        row("NUL", QByteArray("a\0b", 3), "a\\x00b");
        row("DEL", "\x7f", "\\x7f");
        // Doubled, so that a typed "\e" differs from an escaped ESC.
        row("backslash", "a\\e", "a\\\\e");
        row("Japanese stands", "ＭＳ Ｐゴシック", "ＭＳ Ｐゴシック");
        row("emoji stands", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80");
        // The literal is split because a hex escape takes in all hex digits after it, here "31".
        // Well-formed U+009B shows as a code point; the raw byte 0x9B further down shows as a
        // byte.
        row("C1 CSI",
            "\xc2\x9b"
            "31m",
            "\\u009b31m");
        row("C1 NEL",
            "a\xc2\x85"
            "b",
            "a\\u0085b");
        // U+00A0 is the first code point past the C1 range.
        row("no-break space stands", "\xc2\xa0", "\xc2\xa0");
        row("line separator",
            "a\xe2\x80\xa8"
            "b",
            "a\\u2028b");
        row("right-to-left override",
            "\xe2\x80\xae"
            "txt",
            "\\u202etxt");
        row("raw C1 byte",
            "\x9b"
            "31m",
            "\\x9b31m");
        row("stray continuation", "a\x80", "a\\x80");
        // Bytes of a broken sequence are escaped one by one.
        row("cut short", "\xe3\x81", "\\xe3\\x81");
        row("cut short before ASCII",
            "\xe3\x81"
            "A",
            "\\xe3\\x81A");
        // Decoded loosely, this would be 0x2F, a slash.
        row("overlong slash", "\xc0\xaf", "\\xc0\\xaf");
        row("overlong in three", "\xe0\x80\xaf", "\\xe0\\x80\\xaf");
        row("surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80");
        // Would decode to U+110000, one past the last code point.
        row("past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80");
        row("0xff", "\xff", "\\xff");
    }
    void escapesControlsAndBadBytes()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        const std::string out = PrintableText(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(out), shown);
    }

    // Whatever comes in, one line goes out, with nothing a terminal acts on.
    void everyByteGivesOneInertLine()
    {
        std::string all;
        for (int i = 0; i < 256; ++i) {
            all += static_cast<char>(i);
        }
        // None of these inputs holds a well-formed multibyte sequence, so the output can be
        // required to be pure ASCII.
        for (const std::string& text : {all, all + all, std::string("\xe2\x80") + all}) {
            for (const char shown : PrintableText(text)) {
                // Where char is signed, bytes from 0x80 up would compare as negative.
                const auto c = static_cast<unsigned char>(shown);
                QVERIFY2(c >= 0x20 && c != 0x7F && c < 0x80, qPrintable(QString::number(c)));
            }
        }
    }
};

QTEST_APPLESS_MAIN(PrintableTextTest)

#include "PrintableTextTest.moc"
