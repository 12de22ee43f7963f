// Answers every error box that comes up with Enter, remembering what each
// said. Lives as long as the test that needs it.
#pragma once

#include "ErrorBox.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>

class BoxAnswerer : public QObject {
public:
    BoxAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<TErrorBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        timer_.start(5);
    }
    QStringList texts;

private:
    QTimer timer_;
};
