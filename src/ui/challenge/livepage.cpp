#include "ui/challenge/livepage.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace qv::ui {

// A placeholder until the live challenge page is built.
QWidget* CreateLiveChallengePage(ClientSession&, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("pnlLive"));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("Online-Spielmodus (Live Schach)"), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

void PreselectLiveUser(QWidget*, const QString&) {}

} // namespace qv::ui
