#include "ui/game/zfnamedialog.h"

#include "ui/game/gamedialogs.h"
#include "ui/main/translateform.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv::ui {

std::optional<ZFNameAnswer> AskZFName(QWidget* parent, const ZFNameQuestion& q)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmChatAsk"));
    dialog.setWindowTitle(Tr("zfcaption"));
    auto* root = new QVBoxLayout(&dialog);
    auto* page = new QWidget(&dialog);
    page->setObjectName(QStringLiteral("tsEZF"));
    root->addWidget(page);
    auto* l = new QVBoxLayout(page);
    auto* question = new QLabel(Tr("zfspeichern"), page);
    question->setObjectName(QStringLiteral("lblEZFFrage"));
    auto* text = new QLabel(q.displayText, page);
    text->setObjectName(QStringLiteral("lblEZFZuege"));
    text->setWordWrap(true);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    auto* name = new QLineEdit(q.presetName, page);
    name->setObjectName(QStringLiteral("edEZFName"));
    name->setMaxLength(60);
    name->selectAll();
    auto* open = new QRadioButton(Tr("zfoffen"), page);
    open->setObjectName(QStringLiteral("rbEZFOffen"));
    auto* secret = new QRadioButton(Tr("zfgeheim"), page);
    secret->setObjectName(QStringLiteral("rbEZFGeheim"));
    open->setChecked(true);
    if (q.fixedSecret) {
        QRadioButton* fixed = *q.fixedSecret ? secret : open;
        QRadioButton* other = *q.fixedSecret ? open : secret;
        fixed->setChecked(true);
        fixed->setEnabled(false);
        fixed->setText(fixed->text() + Tr("zfwieerste"));
        other->hide();
    }
    auto* standardRow = new QHBoxLayout;
    auto* standard = new QCheckBox(Tr("zfstandard"), page);
    standard->setObjectName(QStringLiteral("cbEZFStandard"));
    auto* help = new QPushButton(QStringLiteral("?"), page);
    help->setObjectName(QStringLiteral("btnEZFHilfe"));
    help->setFixedWidth(28);
    standardRow->addWidget(standard);
    standardRow->addWidget(help);
    standardRow->addStretch(1);
    standard->setVisible(q.offerStandard);
    help->setVisible(q.offerStandard);
    auto* hint = new QLabel(Tr("zfhinweis"), page);
    hint->setObjectName(QStringLiteral("lblEZFHinweis"));
    hint->setWordWrap(true);
    l->addWidget(question);
    l->addWidget(text);
    l->addWidget(name);
    l->addWidget(open);
    l->addWidget(secret);
    l->addLayout(standardRow);
    l->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    auto* yes = new QPushButton(Tr("zfja"), &dialog);
    yes->setObjectName(QStringLiteral("btnJa"));
    yes->setDefault(true);
    auto* no = new QPushButton(Tr("zfnein"), &dialog);
    no->setObjectName(QStringLiteral("btnNein"));
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    root->addLayout(buttons);
    QObject::connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog,
                     [&dialog] { NotifyGame(&dialog, Tr("zfstandardhilfe")); });
    name->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ZFNameAnswer a;
    a.name = name->text();
    a.secret = secret->isChecked();
    a.standard = standard->isChecked();
    return a;
}

} // namespace qv::ui
