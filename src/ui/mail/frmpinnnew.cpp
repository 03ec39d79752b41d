#include "ui/mail/frmpinnnew.h"

#include "ui/mail/frmmsg.h"
#include "ui/main/translateform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

TfrmPinnNew::TfrmPinnNew(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPinnNew"));
    setWindowTitle(QStringLiteral("Pinnwandzettel schreiben"));

    auto* label = new QLabel(
        QStringLiteral("Was möchtest du an die Pinnwand schreiben ?     ( maximal 200 Zeichen )\n"
                       "Pinnwandnachrichten werden nur beim Login synchronisiert"),
        this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    edPinn = new QLineEdit(this);
    edPinn->setObjectName(QStringLiteral("edPinn"));
    // No max length: a pasted text longer than a note stays whole and the
    // counter says how much must go.
    edPinn->setMaxLength(32767);
    label->setBuddy(edPinn);
    lbNoch = new QLabel(this);
    lbNoch->setObjectName(QStringLiteral("lbNoch"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbNoch, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edPinn);
    layout->addLayout(buttons);

    TranslateForm(QStringLiteral("frmPinnNew"), this);

    connect(edPinn, &QLineEdit::textChanged, this, &TfrmPinnNew::updateState);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!m_acceptCheck || m_acceptCheck()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, sizeHint().height());
    updateState();
}

QString TfrmPinnNew::text() const
{
    return edPinn->text().trimmed();
}

void TfrmPinnNew::updateState()
{
    const int remaining = kMaxNoteLength - int(edPinn->text().size());
    lbNoch->setText(RemainingCharsText(remaining));
    QPalette pal = lbNoch->palette();
    pal.setColor(QPalette::WindowText,
                 remaining < 0 ? QColor(200, 0, 0) : palette().color(QPalette::WindowText));
    lbNoch->setPalette(pal);
    btnOK->setEnabled(remaining >= 0 && !text().isEmpty());
}

} // namespace qv::ui
