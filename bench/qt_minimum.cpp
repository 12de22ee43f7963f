// The toolkit minimum for the benchmark: the least a Qt 6 Widgets program
// does to show a frameless full-screen grey 128 field and follow the Right
// arrow by one level.
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

class Field : public QWidget {
public:
    Field() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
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
            update();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    int level_ = 128;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Field field;
    field.showFullScreen();
    return QApplication::exec();
}
