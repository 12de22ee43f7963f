// The rules that say whether a screen can show every level exactly: which
// levels a pixel format shows alike, and whether a CRTC's gamma ramp is the
// identity and what it does to the levels.
#include "DisplayRules.h"

#include <QTest>

#include <cmath>

using namespace displaycheck;

// Qt Test keeps the columns of a data table as meta-types, so a type of our own must be declared
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(displaycheck::Visual)
Q_DECLARE_METATYPE(displaycheck::GammaRamp)
Q_DECLARE_METATYPE(displaycheck::RampKind)

namespace {

// Class, depth, then the masks of red, green and blue. A channel's precision is the number of bits
// in its mask: 0xF800 has 5, 0x07E0 has 6 and 0x001F has 5.
constexpr Visual Rgb565{VisualClass::TrueColour, 16, 0xF800, 0x07E0, 0x001F};
constexpr Visual Rgb555{VisualClass::TrueColour, 15, 0x7C00, 0x03E0, 0x001F};
constexpr Visual Rgb888{VisualClass::TrueColour, 24, 0xFF0000, 0x00FF00, 0x0000FF};
// Red sits in the low byte here, and the depth of 32 counts 8 bits that belong to no channel:
// neither may change the verdict of 8 bits per channel.
constexpr Visual Bgr888{VisualClass::TrueColour, 32, 0x0000FF, 0x00FF00, 0xFF0000};
constexpr Visual Rgb101010{VisualClass::TrueColour, 30, 0x3FF00000, 0x000FFC00, 0x000003FF};

// A channel of `size` entries, entry i = f(i / (size - 1)) at full scale.
template <typename F> std::vector<std::uint16_t> Channel(int size, F f)
{
    std::vector<std::uint16_t> out;
    for (int i = 0; i < size; ++i) {
        const double x = static_cast<double>(i) / (size - 1);
        // The clamp keeps a curve that leaves 0 to 1 from wrapping round in 16 bits. The size must
        // be at least 2, since the index is divided by size - 1.
        out.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(f(x), 0.0, 1.0) * 65535)));
    }
    return out;
}

std::vector<std::uint16_t> Identity(int size)
{
    // With 256 entries, entry i is i * 257: entry 100 is 25700, or 0x6464, whose top byte is the
    // index again.
    return Channel(size, [](double x) { return x; });
}

// What xrandr --gamma G sets: x to the power 1/G, truncated.
std::vector<std::uint16_t> XrandrGamma(int size, double gamma)
{
    // A gamma below 1 gives an exponent above 1 and darkens: 0.8 means x to the power 1.25.
    // Truncating can leave an entry one below the rounded value, which the identity rows have to
    // tolerate.
    std::vector<std::uint16_t> out;
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint16_t>(
            std::pow(static_cast<double>(i) / (size - 1), 1.0 / gamma) * 65535.0));
    }
    return out;
}

// `applied` stays at its default. The tests that expect a finding from such a ramp without setting
// it rely on that default meaning an applied ramp.
GammaRamp Grey(const std::vector<std::uint16_t>& channel) { return {channel, channel, channel}; }

} // namespace

// Qt Test runs each slot once for every row that the slot of the same name with _data adds, and
// once where there is none. The expected texts are compared whole in most places, so a change of
// wording in the rules has to be made here too.
class DisplayRulesTest : public QObject {
    Q_OBJECT
private slots:
    void levelsShownAlike_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // Five bits drop the lowest three, so levels go in groups of 8: 62 / 8 is 7, and group 7
        // runs from 56 to 63. Six bits drop two and make groups of 4, seven bits make pairs.
        QTest::newRow("62 at 5 bits") << 62 << 5 << 56 << 63;
        QTest::newRow("63 at 6 bits") << 63 << 6 << 60 << 63;
        // The first level of a group must be its own lower end: 63 belongs to 60 to 63, and 64
        // opens the next group.
        QTest::newRow("64 at 6 bits starts a group") << 64 << 6 << 64 << 67;
        QTest::newRow("192 at 5 bits") << 192 << 5 << 192 << 199;
        QTest::newRow("255 at 5 bits") << 255 << 5 << 248 << 255;
        QTest::newRow("0 at 7 bits") << 0 << 7 << 0 << 1;
        // From 8 bits on, no two of the 256 levels fall together, so the range is the level alone;
        // more bits must not turn the shift negative.
        QTest::newRow("8 bits: its own") << 62 << 8 << 62 << 62;
        QTest::newRow("10 bits: its own") << 63 << 10 << 63 << 63;
    }
    void levelsShownAlike()
    {
        QFETCH(int, level);
        QFETCH(int, bits);
        QFETCH(int, first);
        QFETCH(int, last);
        QCOMPARE(ShownAlike(level, bits), (LevelRange{first, last}));
    }

    void pixelFormats_data()
    {
        QTest::addColumn<Visual>("visual");
        QTest::addColumn<QString>("finding"); // empty: none
        QTest::addColumn<QString>("summary");
        // At 5 bits 62 and 63 both become 7, and 192 and 193 both become 24; at 6 bits the first
        // pair becomes 15 and the second 48, so green merges them too. Greys are tinted because
        // green has finer steps: grey 60 is 7 of 31 in red and blue but 15 of 63 in green, about
        // 58 against 61.
        QTest::newRow("16 bits, 5-6-5")
            << Rgb565
            << "16-bit colour keeps 5 bits of red, 6 of green and 5 of blue: levels 62 and 63 "
               "show the same, as do 192 and 193; of the 256 levels only 32 of red, 64 of green "
               "and 32 of blue are distinct, and greys are tinted"
            << QString();
        // With equal steps in all channels a grey stays grey, so the tint must not be mentioned.
        QTest::newRow("15 bits, 5-5-5: no tint")
            << Rgb555
            << "15-bit colour keeps 5 bits per channel: levels 62 and 63 show the same, as do "
               "192 and 193; of the 256 levels only 32 per channel are distinct"
            << QString();
        QTest::newRow("24 bits") << Rgb888 << QString()
                                 << "24-bit colour, 8 bits per channel: every level is shown as "
                                    "it is";
        QTest::newRow("32 bits, blue first") << Bgr888 << QString()
                                             << "32-bit colour, 8 bits per channel: every level "
                                                "is shown as it is";
        // 255 steps are spread over 1023, about four apart, so no two levels meet although none
        // keeps its number.
        QTest::newRow("30 bits: rescaled, all distinct")
            << Rgb101010 << QString()
            << "30-bit colour, 10 bits per channel: each level is rescaled and every level stays "
               "distinct";
        QTest::newRow("a colour map") << Visual{VisualClass::PseudoColour, 8, 0, 0, 0}
                                      << "8-bit colour through a colour map: the levels shown are "
                                         "whatever the map holds"
                                      << QString();
    }
    void pixelFormats()
    {
        QFETCH(Visual, visual);
        QFETCH(QString, finding);
        QFETCH(QString, summary);
        const auto found = VisualFinding(visual);
        QCOMPARE(found ? QString::fromStdString(*found) : QString(), finding);
        // An empty summary column means that the summary repeats the finding word for word, as it
        // does for each format that has one.
        QCOMPARE(QString::fromStdString(VisualSummary(visual)),
                 summary.isEmpty() ? finding : summary);
    }

    // The one table of what the program makes of a visual: refused when the
    // field is opened, named by the check, filled by the X server.
    void whatIsDoneWithAVisual_data()
    {
        QTest::addColumn<Visual>("visual");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("refusal"); // empty: none
        constexpr auto True = VisualClass::TrueColour;
        QTest::newRow("24 bits, 8 a channel") << Rgb888 << false << false << true << QString();
        QTest::newRow("32 bits, blue first") << Bgr888 << false << false << true << QString();
        // Each level is distinct, so there is no refusal and no warning, yet the server does not
        // fill it: ExactPixel must give no pixel value for 10-bit channels.
        QTest::newRow("30 bits: painted") << Rgb101010 << false << false << false << QString();
        // Coarse but still true colour of at least 15 bits: the field opens, with a warning.
        QTest::newRow("16 bits, 5-6-5") << Rgb565 << false << true << false << QString();
        QTest::newRow("15 bits, 5-5-5") << Rgb555 << false << true << false << QString();
        QTest::newRow("12 bits, 4-4-4")
            << Visual{True, 12, 0xF00, 0x0F0, 0x00F} << true << true << false
            << "the X display's visual is 12-bit true-colour, not true colour of 15 bits or more";
        // Refusal and warning are separate questions. Direct colour is refused for its class at
        // any depth, but with 8 bits per channel it gets no warning; the 16-bit row below gets
        // both.
        QTest::newRow("24 bits of direct colour")
            << Visual{VisualClass::DirectColour, 24, 0xFF0000, 0x00FF00, 0x0000FF} << true << false
            << false
            << "the X display's visual is 24-bit direct-colour, not true colour of 15 bits or "
               "more";
        QTest::newRow("16 bits of direct colour")
            << Visual{VisualClass::DirectColour, 16, 0xF800, 0x07E0, 0x001F} << true << true
            << false
            << "the X display's visual is 16-bit direct-colour, not true colour of 15 bits or "
               "more";
        QTest::newRow("8-bit pseudo-colour")
            << Visual{VisualClass::PseudoColour, 8, 0, 0, 0} << true << true << false
            << "the X display's visual is 8-bit pseudo-colour, not true colour of 15 bits or more";
        QTest::newRow("8-bit static grey")
            << Visual{VisualClass::StaticGrey, 8, 0, 0, 0} << true << true << false
            << "the X display's visual is 8-bit static grey, not true colour of 15 bits or more";
        // A depth of 24 does not help: the class decides the refusal, and the visual is still
        // warned about.
        QTest::newRow("24-bit grey-scale")
            << Visual{VisualClass::GreyScale, 24, 0, 0, 0} << true << true << false
            << "the X display's visual is 24-bit grey-scale, not true colour of 15 bits or more";
    }
    void whatIsDoneWithAVisual()
    {
        QFETCH(Visual, visual);
        QFETCH(bool, refused);
        QFETCH(bool, warned);
        QFETCH(bool, filled);
        QFETCH(QString, refusal);
        const VisualUse use = UseOf(visual);
        QCOMPARE(use.refusedAtStart, refused);
        QCOMPARE(use.warned, warned);
        QCOMPARE(use.serverFilled, filled);
        // Each reader of the table agrees with it.
        const auto refusedWith = StartRefusal(visual);
        // StartRefusal, VisualFinding and ExactPixel each have to give the answer that UseOf
        // gives, so a new kind of visual cannot be handled in one and forgotten in another.
        QCOMPARE(refusedWith ? QString::fromStdString(*refusedWith) : QString(), refusal);
        QCOMPARE(VisualFinding(visual).has_value(), warned);
        // Three different levels, so that the channels are not interchangeable; only the presence
        // of a pixel value is tested.
        QCOMPARE(ExactPixel(visual, 62, 63, 192).has_value(), filled);
    }

    void gammaRamps_data()
    {
        QTest::addColumn<GammaRamp>("ramp");
        QTest::addColumn<bool>("applied"); // whether the server applies ramps at all
        QTest::addColumn<RampKind>("kind");
        QTest::newRow("identity, 256") << Grey(Identity(256)) << true << RampKind::Identity;
        QTest::newRow("identity, 1024") << Grey(Identity(1024)) << true << RampKind::Identity;
        // Truncation can turn i * 257 into one less, but for i from 1 up the top byte is still i,
        // so this counts as the identity.
        QTest::newRow("xrandr --gamma 1, truncated")
            << Grey(XrandrGamma(256, 1.0)) << true << RampKind::Identity;
        for (const int size : {256, 1024}) {
            // A driver's own identity: i << 8, i << 6; white a step short of full scale.
            std::vector<std::uint16_t> shifted;
            for (int i = 0; i < size; ++i) {
                // The step is 256 or 64. The last of 256 entries is 65280, not 65535, but its top
                // byte is still 255, the index.
                shifted.push_back(static_cast<std::uint16_t>(i * (65536 / size)));
            }
            QTest::addRow("identity as a shift, %d", size)
                << Grey(shifted) << true << RampKind::Identity;
        }
        QTest::newRow("xrandr --gamma 0.8")
            << Grey(XrandrGamma(256, 0.8)) << true << RampKind::Altered;
        QTest::newRow("night light: blue lowered")
            << GammaRamp{Identity(256), Identity(256),
                         Channel(256, [](double x) { return 0.7 * x; })}
            << true << RampKind::Altered;
        {
            // One entry off, in the middle: the whole ramp is compared.
            GammaRamp ramp = Grey(Identity(256));
            // Entry 100 is 25700, and 160 more makes 25860, just past 101 * 256 = 25856. The top
            // byte becomes 101, so this small step is enough to alter the ramp.
            ramp.green[100] = static_cast<std::uint16_t>(ramp.green[100] + 160);
            QTest::newRow("one entry off") << ramp << true << RampKind::Altered;
        }
        QTest::newRow("inverted") << Grey(Channel(256, [](double x) { return 1 - x; })) << true
                                  << RampKind::Altered;
        // xrandr --brightness 0: every level black, a ramp like any other.
        QTest::newRow("all zeros: every level black")
            << Grey(std::vector<std::uint16_t>(256, 0)) << true << RampKind::Altered;
        // One altered channel is enough, even with the other two at the identity.
        QTest::newRow("all zeros, blue alone")
            << GammaRamp{Identity(256), Identity(256), std::vector<std::uint16_t>(256, 0)} << true
            << RampKind::Altered;
        // No entries means that no ramp was reported, which differs from a ramp of zeros: that one
        // makes the screen black.
        QTest::newRow("empty: none") << GammaRamp{} << true << RampKind::Unset;
        QTest::newRow("one channel empty")
            << GammaRamp{Identity(256), Identity(256), {}} << true << RampKind::Unset;
        // A server that applies no ramp (Xvfb) answers with zeros before one
        // is set, then with whatever its memory holds: none of it is applied.
        QTest::newRow("all zeros, applied by none")
            << Grey(std::vector<std::uint16_t>(256, 0)) << false << RampKind::Unset;
        // `applied` outranks the contents: an altered ramp, and in the next row an identity, are
        // both Unset when the server applies none.
        QTest::newRow("gamma 0.8, applied by none")
            << Grey(XrandrGamma(256, 0.8)) << false << RampKind::Unset;
        QTest::newRow("identity, applied by none")
            << Grey(Identity(256)) << false << RampKind::Unset;
        {
            // Scattered values among zeros, in no order. The same contents are used twice, and
            // only `applied` decides between Unset and Altered.
            GammaRamp ramp = Grey(std::vector<std::uint16_t>(256, 0));
            ramp.red[0] = 8496;
            ramp.red[1] = 10463;
            ramp.green[4] = 21960;
            ramp.blue[255] = 13623;
            ramp.blue[200] = 30192;
            QTest::newRow("leftover memory, applied by none") << ramp << false << RampKind::Unset;
            // Where the server applies it, the same ramp is what the panel gets.
            QTest::newRow("leftover memory, applied") << ramp << true << RampKind::Altered;
            GammaRamp bumped = Grey(Identity(256));
            // Entry 101 is 25957, so entry 100 becomes 25958 and the ramp falls by one at the next
            // step: a ramp that is not monotonic has to be classified as well.
            bumped.green[100] = static_cast<std::uint16_t>(bumped.green[101] + 1);
            QTest::newRow("up and down, applied") << bumped << true << RampKind::Altered;
        }
    }
    void gammaRamps()
    {
        QFETCH(GammaRamp, ramp);
        QFETCH(bool, applied);
        QFETCH(RampKind, kind);
        ramp.applied = applied;
        QCOMPARE(Classify(ramp), kind);
        // A finding exists exactly for an altered ramp; Identity and Unset give none.
        QCOMPARE(GammaFinding(ramp).has_value(), kind == RampKind::Altered);
    }

    void levelsThroughARamp_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("gamma");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("shown");
        QTest::newRow("identity keeps 62") << 256 << 1.0 << 62 << 62;
        // A ramp of 1024 has about four entries for each level, so level 193 has to be scaled to
        // an entry near 772 rather than used as the index.
        QTest::newRow("identity of 1024 keeps 193") << 1024 << 1.0 << 193 << 193;
        // 128 / 255 to the power 1.25 is about 0.4225, or some 27690 of 65535, whose top byte is
        // 108.
        QTest::newRow("gamma 0.8 lowers 128") << 256 << 0.8 << 128 << 108;
        QTest::newRow("gamma 0.8 of 1024 lowers 62") << 1024 << 0.8 << 62 << 43;
        // The last entry is 1 to any power, so white stays at full scale whatever the gamma.
        QTest::newRow("gamma 0.8 keeps white") << 256 << 0.8 << 255 << 255;
        // A gamma above 1 brightens: the square root of 62 / 255 is about 0.493, or 32314 of
        // 65535, whose top byte is 126.
        QTest::newRow("gamma 2 raises 62") << 256 << 2.0 << 62 << 126;
    }
    void levelsThroughARamp()
    {
        QFETCH(int, size);
        QFETCH(double, gamma);
        QFETCH(int, level);
        QFETCH(int, shown);
        QCOMPARE(Through(XrandrGamma(size, gamma), level), shown);
    }

    void gammaFindingSaysWhatItDoes()
    {
        const std::string grey = *GammaFinding(Grey(XrandrGamma(256, 0.8)));
        // The three channels are alike and are named together. Level 1 lands at about 64 of 65535,
        // which has a top byte of 0 like level 0, so the two merge.
        QCOMPARE(QString::fromStdString(grey),
                 "the CRTC's gamma ramp is not the identity: on red, green and blue level 62 as "
                 "43, 63 as 44, 128 as 108, 192 as 179 and 193 as 180; levels 0 and 1 show the "
                 "same, and only 235 of the 256 levels stay distinct");
        // A night light: blue alone.
        const std::string night = *GammaFinding(
            {Identity(256), Identity(256), Channel(256, [](double x) { return 0.7 * x; })});
        // Unchanged channels are named first, then blue alone. Its entry for 255 is about 45875,
        // with top byte 179, so blue can show 0 to 179: the 180 distinct levels.
        QCOMPARE(QString::fromStdString(night),
                 "the CRTC's gamma ramp is not the identity: red and green unchanged; on blue "
                 "level 62 as 43, 63 as 44, 128 as 89, 192 as 134 and 193 as 135; levels 0 and 1 "
                 "show the same, and only 180 of the 256 levels stay distinct");
        // xrandr --brightness 0.
        QCOMPARE(QString::fromStdString(*GammaFinding(Grey(std::vector<std::uint16_t>(256, 0)))),
                 "the CRTC's gamma ramp is not the identity: on red, green and blue every level "
                 "shows as 0: all black");
        // Channels altered in different ways get a clause each. The constant 0x8000 has top byte
        // 128, so all green levels show as 128.
        QCOMPARE(QString::fromStdString(
                     *GammaFinding({Identity(256), std::vector<std::uint16_t>(256, 0x8000),
                                    std::vector<std::uint16_t>(256, 0)})),
                 "the CRTC's gamma ramp is not the identity: red unchanged; on green every level "
                 "shows as 128; on blue every level shows as 0: all black");
        // Off only where no 8-bit level looks (entry 1 of 1024 lies between level 0's
        // and level 1's): a panel of more than 8 bits shows it.
        std::vector<std::uint16_t> fine;
        for (int i = 0; i < 1024; ++i) {
            fine.push_back(static_cast<std::uint16_t>(i << 6));
        }
        // Entry 1 should be 64; 128 is the value of entry 2. Level 0 reads entry 0 and level 1 an
        // entry near 4, so no 8-bit level changes, but the ramp is still not the identity at 10
        // bits.
        fine[1] = 128;
        const auto finer = GammaFinding(Grey(fine));
        QVERIFY(finer);
        QVERIFY2(finer->ends_with("only the finer steps that a panel of more than 8 bits shows"),
                 finer->c_str());
    }

    // The summary of an identity ramp says what was compared: the entries'
    // top bits. xrandr --gamma 1.001 moves entries by up to 22 / 65535,
    // below the top 8 bits of a 256-entry ramp.
    void identitySummarySaysWhatIsCompared_data()
    {
        QTest::addColumn<GammaRamp>("ramp");
        QTest::addColumn<QString>("summary");
        QTest::newRow("256") << Grey(Identity(256))
                             << "the CRTC's gamma ramp is the identity to 8 bits: each entry's "
                                "top 8 bits are its index (256 entries per channel)";
        // The same text as for the exact identity, since the top bytes do not differ.
        QTest::newRow("xrandr --gamma 1.001")
            << Grey(XrandrGamma(256, 1.001))
            << "the CRTC's gamma ramp is the identity to 8 bits: each entry's top 8 bits are its "
               "index (256 entries per channel)";
        QTest::newRow("1024") << Grey(Identity(1024))
                              << "the CRTC's gamma ramp is the identity to 10 bits: each entry's "
                                 "top 10 bits are its index (1024 entries per channel)";
        std::vector<std::uint16_t> parts;
        for (int i = 0; i < 1000; ++i) {
            // Rounds i * 65.536 up to the lowest value within the entry's own part of the scale:
            // entry 1 is 66, where 65 would still lie in part 0. As 1000 is no power of two, the
            // summary cannot speak of top bits.
            parts.push_back(static_cast<std::uint16_t>((i * 65536 + 999) / 1000));
        }
        QTest::newRow("1000") << Grey(parts)
                              << "the CRTC's gamma ramp is the identity: each entry lies in its "
                                 "own 1000th of the scale (1000 entries per channel)";
    }
    void identitySummarySaysWhatIsCompared()
    {
        QFETCH(GammaRamp, ramp);
        QFETCH(QString, summary);
        // Checked first, as the wording below only applies to a ramp that counts as the identity.
        QCOMPARE(Classify(ramp), RampKind::Identity);
        QCOMPARE(QString::fromStdString(GammaSummary(ramp)), summary);
    }

    // No ramp applied: the summary says which way.
    void unsetSummarySaysWhy()
    {
        // Two ways to have no ramp: here there are entries, but the server applies none; below,
        // the CRTC gives no entries at all. Both are Unset, but the summaries differ.
        GammaRamp leftover = Grey(std::vector<std::uint16_t>(256, 0));
        leftover.applied = false;
        QCOMPARE(QString::fromStdString(GammaSummary(leftover)),
                 "the X server drives no display, and applies no gamma ramp");
        QCOMPARE(QString::fromStdString(GammaSummary(GammaRamp{})),
                 "the CRTC reports no gamma ramp: none is applied");
    }

    void findingsNameTheScreen()
    {
        // A coarse visual and an altered ramp together: two findings, the visual's first, each
        // opening with the screen's name.
        ScreenFacts facts{"HDMI-1", Rgb565, Grey(XrandrGamma(256, 0.8))};
        const std::vector<std::string> found = Findings(facts);
        QCOMPARE(found.size(), std::size_t{2});
        QVERIFY(found[0].starts_with("screen 'HDMI-1': 16-bit colour keeps"));
        QVERIFY(found[1].starts_with("screen 'HDMI-1': the CRTC's gamma ramp is not"));
        // Right, or not known: nothing to tell.
        QVERIFY(Findings({"DP-1", Rgb888, Grey(Identity(256))}).empty());
        GammaRamp leftover = Grey(std::vector<std::uint16_t>(256, 0));
        leftover.applied = false;
        QVERIFY(Findings({"DP-1", Rgb101010, leftover}).empty());
        // The same zeros as just above, but applied: now the black screen is a finding.
        QCOMPARE(Findings({"DP-1", Rgb101010, Grey(std::vector<std::uint16_t>(256, 0))}).size(),
                 std::size_t{1});
        // Facts that could not be read are empty optionals, and give no finding rather than a
        // guess.
        QVERIFY(Findings({"wayland-0", std::nullopt, std::nullopt}).empty());
    }

    void panelLinesJoinTheScreensFindings()
    {
        // Visual and ramp are both right, so whatever Findings returns below comes from the
        // output's facts or the night light.
        ScreenFacts facts{"HDMI-1", Rgb888, Grey(Identity(256))};
        OutputFacts output;
        output.output = "HDMI-1";
        output.broadcastRgb = "Limited 16:235";
        output.maxBpc = 12;
        facts.output = output;
        std::vector<std::string> found = Findings(facts);
        // Only the limited range is a finding. The max bpc of 12 goes to the notes, while the
        // report has a line for each of the two.
        QCOMPARE(found.size(), std::size_t{1});
        QVERIFY(found[0].starts_with("screen 'HDMI-1': Broadcast RGB is \"Limited 16:235\""));
        const CheckLines panel = PanelLines(facts);
        QCOMPARE(panel.notes,
                 std::vector<std::string>{
                     "screen 'HDMI-1': max bpc is 12: the link carries up to 12 bits per colour"});
        QCOMPARE(panel.report.size(), std::size_t{2});
        // On Wayland: the night light, after the output's lines.
        facts.nightLight = NightLightFacts{true, 4000u, std::nullopt, std::nullopt};
        found = Findings(facts);
        QCOMPARE(found.size(), std::size_t{2});
        QVERIFY(found[1].starts_with("screen 'HDMI-1': GNOME's night light is on (4000 K)"));
        // Nothing planted, nothing said.
        QVERIFY(PanelLines({"screen", Rgb888, std::nullopt, OutputFacts{"screen"}}).report.empty());
    }
};

// No application object is made: the rules work on plain values and need neither a display nor an
// event loop.
QTEST_APPLESS_MAIN(DisplayRulesTest)

#include "DisplayRulesTest.moc"
