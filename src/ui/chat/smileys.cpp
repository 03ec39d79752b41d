/*
 * Maps chat text to smiley pictures: a constant table pairs each text with a picture number, and a
 * compile-time check makes every picture number reachable. A first-character index built once lets
 * FindSmileys scan a line left to right and take the longest text that matches at each position,
 * while SmileyOfText matches one whole text. SmileyPicture cuts a picture from a normal or a
 * double-resolution sheet image, chosen by device pixel ratio, or takes a board tile from the
 * diagram code, and SmileyIcon combines both resolutions.
 */
#include "ui/chat/smileys.h"

#include "widgets/fenbild.h"

#include <QHash>
#include <QList>
#include <QPixmap>

#include <algorithm>

namespace qv::ui {
namespace {

// In table order, as the picker and the assets' list name them.
constexpr std::array<SmileyEntry, kSmileyEntries> kTable{{
    {u":-)", 0},        {u":)", 0},         {u":-(", 1},          {u":(", 1},
    {u":-((", 2},       {u":((", 2},        {u":((", 2},          {u":o", 3},
    {u":-o", 3},        {u":-D", 4},        {u":-p", 5},          {u":-P", 5},
    {u":-|", 6},        {u":-~", 7},        {u":-S", 7},          {u";-)", 8},
    {u";)", 8},         {u":O", 9},         {u":-O", 9},          {u"[GESCHENK]", 10},
    {u":-}", 11},       {u":}", 11},        {u":-{}", 11},        {u">:-o", 12},
    {u"B-)", 13},       {u"$-)", 14},       {u":-/", 15},         {u":<", 16},
    {u":o/", 17},       {u":'(", 18},       {u":'-(", 18},        {u":´(", 18},
    {u":x", 19},        {u":X", 19},        {u":-x", 19},         {u":-X", 19},
    {u"[YES]", 20},     {u"[NO]", 21},      {u"<3", 22},          {u"</3", 23},
    {u"[MUND]", 24},    {u"[KATZE]", 25},   {u"[LICHT]", 26},     {u"[FON]", 27},
    {u"[CD]", 28},      {u"[BLUME]", 29},   {u"[XX]", 30},        {u"[XY]", 31},
    {u"[?]", 32},       {u"[REGENB]", 33},  {u"[REGENB]", 33},    {u"[TT]", 34},
    {u"[FLEDER]", 35},  {u"[MAN]", 36},     {u"[BRIEF]", 37},     {u"[NOTE]", 38},
    {u"[*]", 39},       {u"[MOND]", 40},    {u"(:-)", 41},        {u"[COCK]", 42},
    {u"[BIER]", 43},    {u"[FOTO]", 44},    {u"[XY2]", 45},       {u"[XX2]", 46},
    {u"[ROSE]", 47},    {u"8-)", 48},       {u"8-D", 48},         {u"[TAUBE]", 49},
    {u"[AFFE]", 50},    {u"[SCHWEIN]", 51}, {u"[KUH]", 52},       {u"d:)", 53},
    {u"[ALIEN]", 54},   {u"[ALIEN2]", 55},  {u"[:-(]", 56},       {u"[LICHT)]", 57},
    {u"[:-S]", 58},     {u"[:-H]", 59},     {u"[X-o]", 60},       {u"[X-S]", 61},
    {u"[X-D]", 62},     {u":-9", 63},       {u"[:-p]", 64},       {u"[?:-S]", 65},
    {u"[:-SS]", 66},    {u":-[", 67},       {u"[:-L]", 68},       {u"[:-1]", 69},
    {u"[:-T]", 70},     {u"[:-C]", 71},     {u"[:-)ZzZ]", 72},    {u"[:-)>]", 73},
    {u"[X-(]", 74},     {u"[:-)<3]", 75},   {u"[:-oX]", 76},      {u"[%-)]", 77},
    {u":->", 78},       {u"[.:->.]", 79},   {u"[:-\\]", 80},      {u"[UHR]", 81},
    {u"[HUND]", 82},    {u"[%:)]", 83},     {u"[X-P]", 84},       {u"[8o]", 85},
    {u"[:U]", 86},      {u"[:']", 87},      {u"[:.]", 88},        {u"[:°]", 89},
    {u"[:_]", 90},      {u"[:')]", 91},     {u"[:|o]", 92},       {u"[:|']", 93},
    {u"[ P]", 94},      {u"[|:)]", 95},     {u"[GLAS]", 96},      {u"[FAHNE]", 97},
    {u"[MONI]", 98},    {u"[BUCH]", 99},    {u"[EI]", 100},       {u"[FLIEGE]", 101},
    {u"[TFISCH]", 102}, {u"[RING]", 103},   {u"[TROMMEL]", 104},  {u"[WELT]", 105},
    {u"[SCHALL]", 106}, {u"[!]", 107},      {u"[KRANK]", 108},    {u"[BRB]", 109},
    {u"[S(-)]", 110},   {u"[AUGE]", 111},   {u"[SCHAUKEL]", 112}, {u"[NOSMOK]", 113},
    {u"[CDM]", 114},    {u"[JOY]", 115},    {u"[ENTE]", 116},     {u"[TV]", 117},
    {u"[TEE]", 118},    {u"[MONI2]", 119},  {u"[:-]", 120},       {u"[:'D]", 121},
    {u"[:'~]", 122},    {u"[:'{]", 123},    {u"[x}]", 124},       {u"[X'D]", 125},
    {u"[B-P]", 126},    {u"[:-I]", 127},    {u"[>:]", 128},       {u"[>:>]", 129},
    {u"[>:[", 130},     {u"[BLITZ]", 131},  {u"[NOTE2]", 132},    {u"[STERN]", 133},
    {u"[SPRECH]", 134}, {u"[DENK]", 135},   {u"[HERZ]", 136},     {u"[OK]", 137},
    {u"[X]", 138},      {u"[.]", 139},      {u"[<-]", 140},       {u"[->]", 141},
    {u"[-]", 142},      {u"[TANNE]", 143},  {u"[SANDUHR]", 144},  {u"[W-LEER]", 145},
    {u"[S-LEER]", 146}, {u"[S-ST]", 147},   {u"[S-SB]", 148},     {u"[S-SD]", 149},
    {u"[S-SK]", 150},   {u"[S-SL]", 151},   {u"[S-SP]", 152},     {u"[W-ST]", 153},
    {u"[W-SB]", 154},   {u"[W-SD]", 155},   {u"[W-SK]", 156},     {u"[W-SL]", 157},
    {u"[W-SP]", 158},   {u"[S-WT]", 159},   {u"[S-WB]", 160},     {u"[S-WD]", 161},
    {u"[S-WK]", 162},   {u"[S-WL]", 163},   {u"[S-WP]", 164},     {u"[W-WT]", 165},
    {u"[W-WB]", 166},   {u"[W-WD]", 167},   {u"[W-WK]", 168},     {u"[W-WL]", 169},
    {u"[W-WP]", 170},   {u"[*]", 171},      {u"[*R]", 172},       {u"[*B]", 173},
    {u"[T-B]", 174},    {u"[B-B]", 175},    {u"[D-B]", 176},      {u"[K-B]", 177},
    {u"[L-B]", 178},    {u"[S-B]", 179},    {u"[T-R]", 180},      {u"[B-R]", 181},
    {u"[D-R]", 182},    {u"[K-R]", 183},    {u"[L-R]", 184},      {u"[S-R]", 185},
    {u"[T-G]", 186},    {u"[B-G]", 187},    {u"[D-G]", 188},      {u"[K-G]", 189},
    {u"[L-G]", 190},    {u"[S-G]", 191},    {u"[KST]", 192},
}};

// Fails compilation when an entry's picture is out of range or its text empty (Index reads
// text.front()), or when some picture number has no entry.
constexpr bool picturesCovered()
{
    std::array<bool, kSmileyPictures> seen{};
    for (const SmileyEntry& e : kTable) {
        if (e.picture < 0 || e.picture >= kSmileyPictures || e.text.empty()) return false;
        seen[static_cast<std::size_t>(e.picture)] = true;
    }
    return std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
}
static_assert(picturesCovered(), "every picture has a text");

// Texts by their first character, longest first, so that a position is
// matched against the few texts that can start there.
struct Index {
    // Keyed by the first UTF-16 unit of each text; each list holds table indexes in match order.
    QHash<char16_t, QList<int>> byFirst; // entry indexes
    Index()
    {
        for (int i = 0; i < kSmileyEntries; ++i)
            byFirst[kTable[static_cast<std::size_t>(i)].text.front()].append(i);
        for (QList<int>& list : byFirst)
            std::stable_sort(list.begin(), list.end(), [](int a, int b) {
                const auto la = kTable[static_cast<std::size_t>(a)].text.size();
                const auto lb = kTable[static_cast<std::size_t>(b)].text.size();
                // Longest first; of equal texts the later entry first.
                return la != lb ? la > lb : a > b;
            });
    }
};

const Index& index()
{
    // Built on first use and then shared; the static's initialisation runs once.
    static const Index i;
    return i;
}

const QImage& sheet()
{
    static const QImage s = QImage(QStringLiteral(":/quorvel/smileys/smileys.png"))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return s;
}

// Rendered from the fonts at twice the size, not enlarged: an enlarged
// 18-pixel picture is what looks blurred on a ratio-2 screen.
const QImage& sheet2x()
{
    static const QImage s = [] {
        QImage img = QImage(QStringLiteral(":/quorvel/smileys/smileys@2x.png"))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // With ratio 1 the copy coordinates in cellOf are plain pixels of the sheet.
        img.setDevicePixelRatio(1.0); // cells are cut in physical pixels
        return img;
    }();
    return s;
}

// Cell `picture` of a sheet with `cell`-pixel cells; null when the sheet
// lacks it.
QImage cellOf(const QImage& s, int picture, int cell)
{
    // Cells run row by row: in a sheet ten cells wide picture 23 is column 3, row 2.
    const int perRow = s.width() / cell;
    if (perRow <= 0) return {};
    const int x = (picture % perRow) * cell;
    const int y = (picture / perRow) * cell;
    // Only the row can fall off the sheet, since the column is always below perRow.
    if (y + cell > s.height()) return {};
    return s.copy(x, y, cell, cell);
}

} // namespace

const std::array<SmileyEntry, kSmileyEntries>& SmileyTable()
{
    return kTable;
}

QString SmileyFirstText(int picture)
{
    for (const SmileyEntry& e : kTable)
        if (e.picture == picture)
            return QString::fromUtf16(e.text.data(), qsizetype(e.text.size()));
    return {};
}

QImage SmileyPicture(int picture, qreal dpr)
{
    if (picture < 0 || picture >= kSmileyPictures) return {};
    // Written as a negated comparison so a ratio of 1 or less, and also NaN, becomes 1.
    if (!(dpr > 1.0)) dpr = 1.0;
    // The board tiles are the position picture's own, so a board drawn with
    // them in the chat looks like a diagram.
    if (picture >= kFirstTileSmiley && picture <= kLastTileSmiley)
        return widgets::DiagramTile(picture, dpr);
    // Ratio 1 uses the normal sheet unscaled; every other ratio starts from the double-resolution
    // cell.
    if (dpr == 1.0) return cellOf(sheet(), picture, kSmileySize);
    QImage img = cellOf(sheet2x(), picture, 2 * kSmileySize);
    if (img.isNull()) {
        // Without the sharp sheet the ordinary picture still shows, enlarged.
        img = cellOf(sheet(), picture, kSmileySize);
        if (img.isNull()) return {};
    }
    // For ratio 1.5 the double-resolution cell is scaled down to 1.5 times the size; for ratio 2
    // it is used as is.
    const int pixels = qRound(kSmileySize * dpr);
    if (img.width() != pixels)
        img = img.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The logical size stays kSmileySize at every ratio, so the layout does not change with the
    // screen.
    img.setDevicePixelRatio(dpr);
    return img;
}

QIcon SmileyIcon(int picture)
{
    const QImage plain = SmileyPicture(picture);
    if (plain.isNull()) return {};
    QIcon icon(QPixmap::fromImage(plain));
    // Both resolutions go into the icon, so the higher-resolution pixmap is there for screens with
    // ratio 2.
    icon.addPixmap(QPixmap::fromImage(SmileyPicture(picture, 2.0)));
    return icon;
}

int SmileyOfText(QStringView text)
{
    // Scanned backwards, so for a text listed more than once the later entry's picture is
    // returned; -1 when no text is equal.
    for (int i = kSmileyEntries - 1; i >= 0; --i) {
        const std::u16string_view t = kTable[static_cast<std::size_t>(i)].text;
        if (QStringView(t.data(), qsizetype(t.size())) == text)
            return kTable[static_cast<std::size_t>(i)].picture;
    }
    return -1;
}

// Matches never overlap and need no separators around them; positions and lengths are in UTF-16
// units of `text`.
QList<SmileyMatch> FindSmileys(QStringView text)
{
    QList<SmileyMatch> found;
    const Index& idx = index();
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const auto it = idx.byFirst.constFind(text[pos].unicode());
        bool matched = false;
        if (it != idx.byFirst.constEnd()) {
            for (int e : *it) {
                const std::u16string_view t = kTable[static_cast<std::size_t>(e)].text;
                const qsizetype len = qsizetype(t.size());
                // In "a:-((b" the candidates at position 1 are tried longest first, so ":-(("
                // matches with length 4 and the scan resumes at position 5.
                if (pos + len <= n && text.mid(pos, len) == QStringView(t.data(), len)) {
                    found.append({pos, len, kTable[static_cast<std::size_t>(e)].picture});
                    pos += len;
                    matched = true;
                    break;
                }
            }
        }
        // No text starts here, so the scan moves on by one unit.
        if (!matched) ++pos;
    }
    return found;
}

} // namespace qv::ui
