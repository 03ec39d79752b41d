/*
 * Builds and runs the chat room's small question dialog, a tab widget with hidden tabs holding a
 * chat page and a sequence-naming page, of which one is shown at a time. The caller fills a page
 * with showChatPage or showSequencePage, runs the dialog and reads the answers back through
 * nick/text or sequenceChoice. The page captions become the window title, and each page's own
 * button is made the default on switching, so Enter answers the visible page. AskSequenceName runs
 * the naming page in one of three ways: a hook set by SetChatAskAnswerer, a plain yes/no question
 * in unattended runs, or a window-modal exec.
 */
#include "ui/chat/frmchatask.h"

#include "app/language.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

using app::LookupText;

namespace {

std::function<bool(TfrmChatAsk&)>& answerer()
{
    // Function-local static, so the hook exists before first use; while it is empty
    // AskSequenceName falls back to the message box or the real dialog.
    static std::function<bool(TfrmChatAsk&)> a;
    return a;
}

QLabel* makeLabel(const char* name, const QString& text, QWidget* parent)
{
    // Object names are set at construction, so every widget already has its name when
    // TranslateForm is called on the finished form.
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* makeButton(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

void SetChatAskAnswerer(std::function<bool(TfrmChatAsk&)> answer)
{
    answerer() = std::move(answer);
}

TfrmChatAsk::TfrmChatAsk(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChatAsk"));
    // Only a starting value: showPage replaces the title with the shown page's tab caption.
    setWindowTitle(QStringLiteral("Chat"));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcChatAsk"));
    // One page at a time: the tabs only carry the page captions.
    m_pages->tabBar()->hide();
    m_pages->setDocumentMode(true);

    // --- chat page
    tsChat = new QWidget;
    tsChat->setObjectName(QStringLiteral("tsChat"));
    lbInfo = makeLabel("lbInfo", QString(), tsChat);
    lbInfo->setWordWrap(true);
    lbNick = makeLabel("lbNick", QStringLiteral("Nickname:"), tsChat);
    cbNick = new QComboBox(tsChat);
    cbNick->setObjectName(QStringLiteral("cbNick"));
    // A nick may be typed as well as picked; the list completes it.
    cbNick->setEditable(true);
    // A typed nick is never added to the list, so the list stays the user list passed in by the
    // caller.
    cbNick->setInsertPolicy(QComboBox::NoInsert);
    cbNick->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    cbNick->setMinimumWidth(180);
    lbNick->setBuddy(cbNick);
    lbText = makeLabel("lbText", QStringLiteral("Text:"), tsChat);
    edText = new QLineEdit(tsChat);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setMaxLength(480);
    lbText->setBuddy(edText);
    btnOK = makeButton("btnOK", QStringLiteral("OK"), tsChat);
    // showPage moves the default between btnOK and btnJa, so Enter presses the button of the
    // visible page.
    btnOK->setDefault(true);
    btnCancel = makeButton("btnCancel", QStringLiteral("Abbrechen"), tsChat);
    btnCancel->setAutoDefault(false);
    auto* chatGrid = new QGridLayout;
    chatGrid->addWidget(lbNick, 0, 0);
    chatGrid->addWidget(cbNick, 0, 1);
    chatGrid->addWidget(lbText, 1, 0);
    chatGrid->addWidget(edText, 1, 1);
    chatGrid->setColumnStretch(1, 1);
    auto* chatButtons = new QHBoxLayout;
    chatButtons->addStretch(1);
    chatButtons->addWidget(btnOK);
    chatButtons->addWidget(btnCancel);
    auto* chatLayout = new QVBoxLayout(tsChat);
    chatLayout->addWidget(lbInfo);
    chatLayout->addLayout(chatGrid);
    chatLayout->addStretch(1);
    chatLayout->addLayout(chatButtons);
    m_pages->addTab(tsChat, QStringLiteral("Chat"));

    // --- naming page of a conditional move sequence
    tsEZF = new QWidget;
    tsEZF->setObjectName(QStringLiteral("tsEZF"));
    lbEZFFrage =
        makeLabel("lbEZFFrage", QStringLiteral("Wollen Sie folgende Zugfolge speichern?"), tsEZF);
    lbEZFZuege = makeLabel("lbEZFZuege", QString(), tsEZF);
    lbEZFZuege->setWordWrap(true);
    lbEZFZuege->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont movesFont = lbEZFZuege->font();
    movesFont.setBold(true);
    lbEZFZuege->setFont(movesFont);
    lbEZFName = makeLabel("lbEZFName", QStringLiteral("Name:"), tsEZF);
    edEZFName = new QLineEdit(tsEZF);
    edEZFName->setObjectName(QStringLiteral("edEZFName"));
    edEZFName->setMaxLength(60);
    lbEZFName->setBuddy(edEZFName);
    rbOffen = new QRadioButton(QStringLiteral("offen (Gegner kann diese sehen)"), tsEZF);
    rbOffen->setObjectName(QStringLiteral("rbOffen"));
    rbGeheim = new QRadioButton(QStringLiteral("geheim (Server antwortet)"), tsEZF);
    rbGeheim->setObjectName(QStringLiteral("rbGeheim"));
    cbStandard = new QCheckBox(QStringLiteral("Standard-Zugfolge"), tsEZF);
    cbStandard->setObjectName(QStringLiteral("cbStandard"));
    btnStandardHilfe = new QToolButton(tsEZF);
    btnStandardHilfe->setObjectName(QStringLiteral("btnStandardHilfe"));
    btnStandardHilfe->setText(QStringLiteral("?"));
    lbEZFHinweis = makeLabel(
        "lbEZFHinweis",
        QStringLiteral("(Sie können ihre Zugfolgen im Menü noch anschauen und bearbeiten)"), tsEZF);
    lbEZFHinweis->setWordWrap(true);
    btnJa = makeButton("btnJa", QStringLiteral("&Ja"), tsEZF);
    btnJa->setDefault(true);
    btnNein = makeButton("btnNein", QStringLiteral("&Nein"), tsEZF);
    btnNein->setAutoDefault(false);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(lbEZFName);
    nameRow->addWidget(edEZFName, 1);
    auto* standardRow = new QHBoxLayout;
    standardRow->addWidget(cbStandard);
    standardRow->addWidget(btnStandardHilfe);
    standardRow->addStretch(1);
    auto* ezfButtons = new QHBoxLayout;
    ezfButtons->addStretch(1);
    ezfButtons->addWidget(btnJa);
    ezfButtons->addWidget(btnNein);
    auto* ezfLayout = new QVBoxLayout(tsEZF);
    ezfLayout->addWidget(lbEZFFrage);
    ezfLayout->addWidget(lbEZFZuege);
    ezfLayout->addLayout(nameRow);
    ezfLayout->addWidget(rbOffen);
    ezfLayout->addWidget(rbGeheim);
    ezfLayout->addLayout(standardRow);
    ezfLayout->addWidget(lbEZFHinweis);
    ezfLayout->addStretch(1);
    ezfLayout->addLayout(ezfButtons);
    m_pages->addTab(tsEZF, QStringLiteral("Eventualzugfolge"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages);

    // The radio captions are taken after translation, so showSequencePage can restore them after a
    // previous showing appended the fixed-choice note to one of them.
    TranslateForm(objectName(), this);
    m_openCaption = rbOffen->text();
    m_secretCaption = rbGeheim->text();

    // Accepts only while updateChatOk has OK enabled, so the page cannot be accepted with a field
    // it asks for left empty.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (btnOK->isEnabled()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbNick, &QComboBox::currentTextChanged, this, &TfrmChatAsk::updateChatOk);
    connect(edText, &QLineEdit::textChanged, this, &TfrmChatAsk::updateChatOk);
    connect(btnJa, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNein, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnStandardHilfe, &QToolButton::clicked, this,
            [this] { ShowMessage(this, standardHelpText()); });
    // Starts on the chat page so the default button and title are consistent before any show
    // method runs.
    showPage(tsChat);
}

void TfrmChatAsk::showPage(QWidget* page)
{
    m_pages->setCurrentWidget(page);
    setWindowTitle(m_pages->tabText(m_pages->indexOf(page)));
    btnOK->setDefault(page == tsChat);
    btnJa->setDefault(page == tsEZF);
}

void TfrmChatAsk::showChatPage(const ChatAskRequest& request)
{
    m_chat = request;
    lbInfo->setText(request.info);
    cbNick->clear();
    cbNick->addItems(request.nicks);
    // Dropping the selection first lets the edit text show the preselected nick even when it is
    // not in the list.
    cbNick->setCurrentIndex(-1);
    cbNick->setEditText(request.nick);
    const int at =
        request.nick.isEmpty() ? -1 : cbNick->findText(request.nick, Qt::MatchFixedString);
    if (at >= 0) cbNick->setCurrentIndex(at);
    edText->clear();
    // m_chat was stored first because updateChatOk reads wantNick and wantText from it.
    lbNick->setVisible(request.wantNick);
    cbNick->setVisible(request.wantNick);
    lbText->setVisible(request.wantText);
    edText->setVisible(request.wantText);
    showPage(tsChat);
    // Focus goes to the nick box when a nick is wanted and none is preset, or when there is no
    // text box; otherwise to the text box.
    if (request.wantNick && (request.nick.isEmpty() || !request.wantText))
        cbNick->setFocus();
    else
        edText->setFocus();
    updateChatOk();
    // Rows may have been hidden or shown, so the dialog is resized to what is visible.
    adjustSize();
}

QString TfrmChatAsk::nick() const
{
    return cbNick->currentText().trimmed();
}

QString TfrmChatAsk::text() const
{
    return edText->text().trimmed();
}

void TfrmChatAsk::updateChatOk()
{
    // A nick is one word on the wire: ".m nick text".
    const QString n = nick();
    // With wantNick, "anna" is accepted while "anna b" or an empty box keeps OK disabled; a field
    // not asked for always counts as filled.
    const bool nickOk = !m_chat.wantNick || (!n.isEmpty() && !n.contains(QLatin1Char(' ')));
    const bool textOk = !m_chat.wantText || !text().isEmpty();
    btnOK->setEnabled(nickOk && textOk);
}

void TfrmChatAsk::showSequencePage(const SequenceNaming& naming)
{
    m_sameFirstMove = naming.sameFirstMove;
    lbEZFZuege->setText(naming.movesText);
    // The preset counts on from the recorded sequences: existingCount 2 gives "Zugfolge 3".
    m_namePreset = QStringLiteral("Zugfolge ") + QString::number(naming.existingCount + 1);
    edEZFName->setText(m_namePreset);
    // Selected, so typing replaces the preset instead of extending it.
    edEZFName->selectAll();
    edEZFName->setFocus();
    // Captions, visibility and enabled state are reset on every showing, since an earlier fixed
    // choice disabled one button, hid the other and lengthened a caption.
    rbOffen->setText(m_openCaption);
    rbGeheim->setText(m_secretCaption);
    rbOffen->setVisible(true);
    rbGeheim->setVisible(true);
    rbOffen->setEnabled(true);
    rbGeheim->setEnabled(true);
    rbOffen->setChecked(true);
    // With fixedSecret true the secret button is checked and locked and the open one hidden; with
    // false the reverse; unset leaves both free with open checked.
    if (naming.fixedSecret) {
        QRadioButton* fixed = *naming.fixedSecret ? rbGeheim : rbOffen;
        QRadioButton* other = *naming.fixedSecret ? rbOffen : rbGeheim;
        fixed->setChecked(true);
        fixed->setEnabled(false);
        fixed->setText(fixed->text() + LookupText(QStringLiteral("wieersteZF")));
        other->setVisible(false);
    }
    cbStandard->setChecked(false);
    // The standard box is unchecked and shown only when other sequences share the first move.
    cbStandard->setVisible(naming.sameFirstMove);
    btnStandardHilfe->setVisible(naming.sameFirstMove);
    showPage(tsEZF);
    adjustSize();
}

SequenceChoice TfrmChatAsk::sequenceChoice() const
{
    SequenceChoice c;
    c.name = edEZFName->text().trimmed();
    // An emptied name field falls back to the preset, so the name is never empty.
    if (c.name.isEmpty()) c.name = m_namePreset;
    c.secret = rbGeheim->isChecked();
    // Requires m_sameFirstMove, so a standard choice can come only from a page where the box was
    // offered.
    c.standard = m_sameFirstMove && cbStandard->isChecked();
    return c;
}

QString TfrmChatAsk::questionText() const
{
    // Used by the unattended path of AskSequenceName, which asks this text as a yes/no question.
    return lbEZFFrage->text() + QLatin1Char('\n') + lbEZFZuege->text();
}

QString TfrmChatAsk::standardHelpText()
{
    return LookupText(QStringLiteral("ZFStandardHilfe"));
}

std::optional<SequenceChoice> AskSequenceName(QWidget* parent, const SequenceNaming& naming)
{
    TfrmChatAsk dlg(parent);
    dlg.showSequencePage(naming);
    bool yes = false;
    // The test hook takes precedence over both the unattended and the interactive paths.
    if (answerer()) {
        yes = answerer()(dlg);
    } else if (!DialogsInteractive() || UnattendedPlatform()) {
        // Answered like every other question of an unattended run; the
        // presets stand.
        yes = AskYesNo(parent, dlg.questionText());
    } else {
        dlg.setWindowModality(Qt::WindowModal);
        yes = dlg.exec() == QDialog::Accepted;
    }
    // The choice is read from the dialog on every path; on the unattended path it yields the
    // presets: preset name, the fixed or open secrecy and no standard.
    if (!yes) return std::nullopt;
    return dlg.sequenceChoice();
}

} // namespace qv::ui
