/*
 * Gives Qt's accessibility layer its view of the error box and of the widget that paints the
 * message. Qt calls the factory with a class name and an object, and a null answer leaves the
 * object to others. Both interfaces read from the box at the time of the query and pass what they
 * do not answer to QAccessibleWidget.
 */
#include "ErrorBoxAccessible.h"

#include "ErrorBox.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class ErrorBoxInterface : public QAccessibleWidget {
public:
    explicit ErrorBoxInterface(TErrorBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage)
    {
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        const auto* box = static_cast<const TErrorBox*>(widget());
        switch (t) {
        case QAccessible::Name:
            return box->windowTitle();
        case QAccessible::Description:
            return box->text();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// The message is painted by a plain widget: it is presented as static text
// whose name is the message.
class MessageInterface : public QAccessibleWidget {
public:
    explicit MessageInterface(QWidget* message)
        : QAccessibleWidget(message, QAccessible::StaticText)
    {
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // Goes by window(), since the message may sit in the box directly or inside its scroll
            // area.
            if (const auto* box = qobject_cast<const TErrorBox*>(widget()->window())) {
                return box->text();
            }
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* ErrorBoxFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("TErrorBox")) {
        if (auto* box = qobject_cast<TErrorBox*>(object)) {
            return new ErrorBoxInterface(box);
        }
    }
    // The message widget's class has no Q_OBJECT, so Qt reports it as a plain QWidget; its object
    // name and the box around it tell it apart.
    if (key == QLatin1String("QWidget") && object &&
        object->objectName() == QLatin1String("ErrorText")) {
        auto* message = qobject_cast<QWidget*>(object);
        if (message && qobject_cast<TErrorBox*>(message->window())) {
            return new MessageInterface(message);
        }
    }
    return nullptr;
}

} // namespace

void InstallErrorBoxAccessibility()
{
    // A local static is initialised once, so later calls do not add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(ErrorBoxFactory);
        return true;
    }();
    (void)installed;
}
