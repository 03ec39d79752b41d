#pragma once

#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QTimer;

namespace qv::ui {

// The splash window of the start: the product name, a light running round
// eight panels and a status line that repaints as soon as it is set.
class TfrmWaitLoad : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWaitLoad(QWidget* parent = nullptr);

    void setStatus(const QString& text);
    QString status() const;

private:
    void tick();

    std::array<QFrame*, 8> m_panels{};
    QLabel* m_status = nullptr;
    QTimer* m_timer = nullptr;
    int m_light = 0;
};

} // namespace qv::ui
