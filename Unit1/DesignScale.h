// Scaling of the stored design to the screen: the design was laid out for a
// 12-pixel font at 96 pixels per inch.
#pragma once

#include <cstdint>

namespace unit1 {

inline constexpr int DesignPixelsPerInch = 96;
inline constexpr int DesignTextHeight = 12;
inline constexpr int DesignFontHeight = -12;
// Where the window stands when it is not full screen.
inline constexpr int DesignWindowLeft = 193;
inline constexpr int DesignWindowTop = 114;

// value * numerator / denominator, rounded to the nearest integer with
// halves away from zero.
constexpr int MulDivRound(int value, int numerator, int denominator) noexcept
{
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const std::int64_t den = denominator < 0 ? -static_cast<std::int64_t>(denominator)
                                             : static_cast<std::int64_t>(denominator);
    const std::int64_t num = denominator < 0 ? -product : product;
    const std::int64_t half = den / 2;
    const std::int64_t rounded = num >= 0 ? (num + half) / den : -((-num + half) / den);
    return static_cast<int>(rounded);
}

// The window font's height (negative: character height) at a resolution.
constexpr int ScaledFontHeight(int pixelsPerInch) noexcept
{
    return pixelsPerInch == DesignPixelsPerInch
               ? DesignFontHeight
               : MulDivRound(DesignFontHeight, pixelsPerInch, DesignPixelsPerInch);
}

struct DesignRect {
    int left;
    int top;
    int width;
    int height;
    friend constexpr bool operator==(const DesignRect&, const DesignRect&) = default;
};

// Scales a control's rectangle by textHeight / 12 so that edges that met in
// the design still meet.
constexpr DesignRect ScaleDesignRect(DesignRect r, int textHeight) noexcept
{
    if (textHeight == DesignTextHeight) {
        return r;
    }
    const int left = MulDivRound(r.left, textHeight, DesignTextHeight);
    const int top = MulDivRound(r.top, textHeight, DesignTextHeight);
    return {left, top, MulDivRound(r.left + r.width, textHeight, DesignTextHeight) - left,
            MulDivRound(r.top + r.height, textHeight, DesignTextHeight) - top};
}

// The text box's height follows its font: one line plus its sunken border.
constexpr int EditHeightForFont(int lineHeight) noexcept { return lineHeight + 8; }

} // namespace unit1
