#pragma once

// Answers message boxes the way a person does: a box that has been shown is
// found and its button clicked, after the box is up and from the event loop,
// so the code under test takes the same asynchronous path as with a click.
// The same function answers the questions that are still asked
// synchronously (ui::SetDialogResponder).

#include "ui/main/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace qv::test {

class BoxResponder : public QObject {
public:
    using Answer = std::function<QMessageBox::StandardButton(const QString& text,
                                                             QMessageBox::StandardButtons buttons)>;

    explicit BoxResponder(Answer answer) : m_answer(std::move(answer))
    {
        ui::SetDialogResponder(m_answer);
        qApp->installEventFilter(this);
    }
    ~BoxResponder() override
    {
        qApp->removeEventFilter(this);
        ui::SetDialogResponder({});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                QPointer<QMessageBox> shown(box);
                QTimer::singleShot(0, this, [this, shown] {
                    if (shown && shown->isVisible()) answer(shown);
                });
            }
        }
        return false;
    }

private:
    void answer(QMessageBox* box)
    {
        QMessageBox::StandardButtons offered = box->standardButtons();
        // Boxes with buttons of their own captions (ui::OpenChoice) are
        // offered as Yes, No and Cancel in the order of the choices.
        static const QMessageBox::StandardButton kAs[] = {QMessageBox::Yes, QMessageBox::No,
                                                          QMessageBox::Cancel};
        const int choices = box->property("qvChoiceButtons").toInt();
        if (choices > 0)
            for (int i = 0; i < choices && i < 3; ++i)
                offered |= kAs[i];
        const QMessageBox::StandardButton pressed = m_answer(box->text(), offered);
        if (choices > 0) {
            for (int i = 0; i < choices && i < 3; ++i) {
                if (pressed != kAs[i]) continue;
                const QVariant b = box->property(QByteArray("qvChoice") + QByteArray::number(i));
                if (auto* button = b.value<QAbstractButton*>()) button->click();
                return;
            }
            box->reject();
            return;
        }
        if (QAbstractButton* button = box->button(pressed))
            button->click();
        else
            box->reject();
    }

    Answer m_answer;
};

} // namespace qv::test
