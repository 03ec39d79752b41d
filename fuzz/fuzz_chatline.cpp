// A received chat line of arbitrary text through everything the chat room
// does with it: the parser and link marker, the ignore, wake and whisper
// rules, the input box's helpers, and the view itself (rendering, its
// picture bounds and rebuild). The view keeps its bounds on every input.

#include "app/language.h"
#include "ui/chat/chatformat.h"
#include "ui/chat/chatview.h"

#include <QApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace qv::ui;

namespace {

TChatView* g_view = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    qv::app::Language().LoadLanguageTable(qv::app::BuiltinLanguageLines());
    g_view = new TChatView;
    g_view->setTestBoardOpener([](const QString&) {});
    g_view->setUrlOpener([](const QUrl&) {});
    g_view->resize(400, 300);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    // The wire's bytes as the client decodes them (Windows-1252 through
    // Latin-1 plus the markers), and as UTF-8 for characters beyond.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString line =
        (size > 0 && data[0] & 1) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);

    const ChatLine parsed = ParseChatLine(line);
    for (const ChatItem& item : parsed.items)
        if (item.kind == ChatItem::Picture && (item.picture < 0 || item.picture >= 193)) abort();
    (void)MarkLinks(line);
    const QString plain = PlainChatText(line);
    (void)IsIgnoredLine(plain, {QStringLiteral("anna"), QString()}, QStringLiteral("von"));
    (void)IsWakeLine(line);
    (void)IsWhisperLine(plain);
    (void)ParseWhisper(plain);
    (void)LinkTarget(line);
    (void)LinesToSend(line);
    (void)WhisperPrefill(line);
    (void)CompleteNick(line, int(size % (line.size() + 1)), {QStringLiteral("anna"), line},
                       QStringLiteral("bert"), size & 2, size & 4);
    (void)NormaliseRoom(line);
    (void)CapabilityLevel(line);

    g_view->addLine(line);
    // The same line again must not draw anything new: every picture it has
    // is shared with its first occurrence (unless the view rebuilt itself).
    const int images = g_view->imageResourceCount();
    const int rebuilds = g_view->rebuildCount();
    g_view->addLine(line);
    if (g_view->rebuildCount() == rebuilds && g_view->imageResourceCount() != images) abort();
    if (g_view->imageResourceCount() > kChatDiagramImages + 193) abort();
    static int runs = 0;
    if (++runs % 500 == 0) {
        g_view->rebuild();
        if (g_view->placedPictureCount() >
            (kChatBufferLines + 1) * (kChatLineSmileys + kChatLineDiagrams))
            abort();
    }
    return 0;
}
