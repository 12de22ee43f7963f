// The error box: a modal box with the critical icon, the message as plain
// text and one OK button. It fits on the screen whatever the message's
// length, and Ctrl+C copies its caption and text.
#pragma once

#include <QDialog>
#include <QString>

class TErrorBox : public QDialog {
    Q_OBJECT
public:
    TErrorBox(const QString& caption, const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return text_; }
    // What Ctrl+C puts on the clipboard.
    [[nodiscard]] QString copyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text_;
};
