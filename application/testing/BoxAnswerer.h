// Answers every error box that comes up with Enter, remembering what each
// said (and how it was drawn). Lives as long as the test that needs it.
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
                drawn.append(box->drawnText());
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        timer_.start(5);
    }
    QStringList texts;
    QStringList drawn; // as drawn in the box

private:
    QTimer timer_;
};
