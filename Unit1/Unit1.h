// The test-field window: its area painted in the field colour, nine small
// controls in its top left corner. The controls are the state; the handlers
// (in levelrules) read and write it through the LevelView interface.
//
// The controls, by object name (Unit1.ui), at 96 dpi before scaling:
//
//   ScrollBar1   TScrollBar  the level slider, 0 to 255, steps of 1
//   Edit1        TEdit       the level as text, typed or written back
//   Button1..4   TButton     the presets 62, 63, 192 and 193
//   CheckBox1..3 TCheckBox   the channels R, G and B
//
// Tab order is the order above. Tests find them with findChild by name.
#pragma once

#include "LevelHandlers.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

class FieldSurface;
class TCheckBox;
namespace Ui {
class TForm1;
}

class TForm1 : public QWidget, public levelrules::LevelView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The design's caption. The window's title is the application's title,
    // which is what the desktop shows for it.
    [[nodiscard]] QString Caption() const { return caption_; }

    // fieldColour() as a QColor.
    [[nodiscard]] QColor fieldColourAsQColor() const;

    // The window's place and client size when it is not full screen, as
    // scaled at load.
    [[nodiscard]] QRect NormalGeometry() const { return normalGeometry_; }

    // The design font at the primary screen's resolution: the font the
    // layout is scaled to.
    static QFont DesignFontForScreen();
    // H, the text height the layout is scaled by, for `font` (12 for the
    // design font at 96 pixels per inch).
    static int TextHeight(const QFont& font);

    // The view.
    [[nodiscard]] levelrules::Level level() const override;
    void setLevel(levelrules::Level value) override;
    [[nodiscard]] std::string levelText() const override;
    void setLevelText(const std::string& text) override;
    [[nodiscard]] levelrules::ChannelSet channels() const override;
    [[nodiscard]] levelrules::FieldColour fieldColour() const override;
    void setFieldColour(levelrules::FieldColour colour) override;

    // Event handlers.
    void FormCreate(QObject* Sender);
    void FormDblClick(QObject* Sender);
    void ScrollBar1Change(QObject* Sender);
    void Edit1Change(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void CheckBox1Click(QObject* Sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The field's double-click, as the double-click rule has it, ends the
    // program (FormDblClick).
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The pointer over the field: hidden after a while without motion.
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScaleToScreen();
    void AttachEvents();
    void HidePointer();
    void ShowPointer();
    // Shown, and hidden again after a while at rest: from the show, after
    // the error box, after a change of the screens, at every motion.
    void RestartPointerIdle();
    [[nodiscard]] bool PointerOverAControl() const;

    std::unique_ptr<Ui::TForm1> ui_;
    QString caption_;
    QRect normalGeometry_;
    levelrules::FieldColour fieldColour_;
    // How the field reaches the screen; a child of the window.
    FieldSurface* field_ = nullptr;
    // Single-shot (object name "PointerIdle"): started when the window
    // shows, when the error box closes, when the screens change and by
    // motion over the field; nothing runs once the pointer is hidden.
    QTimer pointerIdle_;
};

// The one window, set as soon as its construction begins.
extern TForm1* Form1;
