// What assistive technology sees of the window and the error box, read
// through Qt's accessibility interfaces on the offscreen platform.
#include "Application.h"
#include "ErrorBox.h"
#include "TextBox.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What the error box told assistive technology while it was up.
struct BoxReading {
    bool seen = false;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QAccessible::Role messageRole = QAccessible::NoRole;
    QString messageName;
};

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    void everyControlIsNamed()
    {
        const struct {
            const char* object;
            QAccessible::Role role;
            const char* name;
        } table[] = {
            {"ScrollBar1", QAccessible::ScrollBar, "Level"},
            {"Edit1", QAccessible::EditableText, "Level value"},
            {"Button1", QAccessible::Button, "62"},
            {"Button2", QAccessible::Button, "63"},
            {"Button3", QAccessible::Button, "192"},
            {"Button4", QAccessible::Button, "193"},
            {"CheckBox1", QAccessible::CheckBox, "R"},
            {"CheckBox2", QAccessible::CheckBox, "G"},
            {"CheckBox3", QAccessible::CheckBox, "B"},
        };
        // Reached the way a screen reader walks the window: from the window
        // down through its children.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        QVERIFY(window);
        QCOMPARE(window->text(QAccessible::Name), form->windowTitle());
        QCOMPARE(window->childCount(), int(std::size(table)));
        for (const auto& row : table) {
            auto* control = form->findChild<QWidget*>(QString::fromLatin1(row.object));
            QVERIFY2(control, row.object);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(iface && iface->isValid(), row.object);
            QCOMPARE(window->indexOfChild(iface) >= 0, true);
            QCOMPARE(iface->role(), row.role);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromLatin1(row.name));
            QVERIFY2(!iface->text(QAccessible::Description).isEmpty(), row.object);
        }
    }

    void levelIsReadableFromSliderAndTextBox()
    {
        auto* slider = form->findChild<QWidget*>(QStringLiteral("ScrollBar1"));
        auto* edit = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        QAccessibleValueInterface* value =
            QAccessible::queryAccessibleInterface(slider)->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), 128);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 255);
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Value),
                 QStringLiteral("128"));
        // A change through the interface, as assistive technology makes
        // it, goes through the window's own handlers.
        value->setCurrentValue(200);
        QCOMPARE(form->level(), 200);
        QCOMPARE(edit->text(), QStringLiteral("200"));
    }

    void errorBoxIsAnAlert()
    {
        BoxReading reading;
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&reading] {
            auto* box = qobject_cast<TErrorBox*>(QApplication::activeModalWidget());
            if (!box || reading.seen) {
                return;
            }
            reading.seen = true;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            reading.role = iface->role();
            reading.name = iface->text(QAccessible::Name);
            reading.description = iface->text(QAccessible::Description);
            if (auto* message = box->findChild<QWidget*>(QStringLiteral("ErrorText"))) {
                QAccessibleInterface* m = QAccessible::queryAccessibleInterface(message);
                reading.messageRole = m->role();
                reading.messageName = m->text(QAccessible::Name);
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        reader.start(5);

        auto* edit = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        edit->insert(QStringLiteral("4.2"));

        QTRY_VERIFY(reading.seen);
        const QString message = QStringLiteral("'4.2' は整数ではありません.");
        QCOMPARE(reading.role, QAccessible::AlertMessage);
        QCOMPARE(reading.name, qobject_cast<TApplication*>(qApp)->Title());
        QCOMPARE(reading.description, message);
        QCOMPARE(reading.messageRole, QAccessible::StaticText);
        QCOMPARE(reading.messageName, message);
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibilityTest.moc"
