// A diagnostic beside the toolkit minimum: the same grey field with Qt's
// stock versions of Fendral's nine controls in its top left corner (a
// slider, a text box, four buttons, three check boxes), in the default
// font. On the Right arrow it does what Fendral does on a change: the
// slider and the text box take the new level and the whole window is
// repainted. Run in place of the minimum, it shows what the controls
// themselves cost:
//   fendral_bench --fendral build/fendral --qt build/bench/qt_controls
//                 --xlib build/bench/qt_minimum
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

namespace {

class Field : public QWidget {
public:
    Field() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Fendral's design rectangles, as it lays them out at 96 dpi.
        slider_ = new QScrollBar(Qt::Horizontal, this);
        slider_->setGeometry(8, 8, 217, 16);
        slider_->setRange(0, 255);
        slider_->setPageStep(1);
        slider_->setValue(level_);
        edit_ = new QLineEdit(QString::number(level_), this);
        edit_->setGeometry(232, 8, 57, 20);
        const char* presets[] = {"62", "63", "192", "193"};
        for (int i = 0; i < 4; ++i) {
            auto* button = new QPushButton(QString::fromLatin1(presets[i]), this);
            button->setGeometry(128 + 24 * i, 32, 25, 17);
        }
        const char* channels[] = {"R", "G", "B"};
        for (int i = 0; i < 3; ++i) {
            auto* box = new QCheckBox(QString::fromLatin1(channels[i]), this);
            box->setGeometry(48, 72 + 16 * i, 33, 17);
            box->setChecked(true);
        }
        for (QWidget* control : findChildren<QWidget*>()) {
            control->setFocusPolicy(Qt::NoFocus);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(level_, level_, level_));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Right && level_ < 255) {
            ++level_;
            slider_->setValue(level_);
            edit_->setText(QString::number(level_));
            update();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    int level_ = 128;
    QScrollBar* slider_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Field field;
    field.showFullScreen();
    return QApplication::exec();
}
