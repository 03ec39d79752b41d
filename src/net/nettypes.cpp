/*
 * Turns a language-keyed NetText and the account information into display strings through the
 * language table.
 */
#include "net/nettypes.h"

#include "app/language.h"

namespace qv::net {

QString renderNetText(const NetText& t)
{
    QString text = qv::app::LookupText(t.key);
    const QString arg = t.argIsKey ? qv::app::LookupText(t.arg) : t.arg;
    if (!arg.isEmpty()) {
        // Only the first placeholder is filled, "%s" before "%d". A key text "Partie %s" with arg
        // "12" gives "Partie 12"; with no placeholder the result is the text, a blank, then "12".
        // An empty arg leaves any placeholder as it stands.
        qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at < 0) at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, arg);
        else
            text += QLatin1Char(' ') + arg;
    }
    return text + t.extra;
}

QString renderAccountLine(const QString& nick, const AccountInfo& info)
{
    using qv::app::LookupText;
    const auto limit = [](const QString& v) {
        // Only the exact string "-1" becomes the looked-up word for unlimited; any other value,
        // the empty string included, is shown unchanged.
        return v == QLatin1String("-1") ? LookupText(QStringLiteral("unbegrenzt")) : v;
    };
    QString line = LookupText(QStringLiteral("benutzer")) + QLatin1Char(' ') + nick +
                   QStringLiteral(": ") + limit(info.gameLicences) + QLatin1Char(' ') +
                   LookupText(QStringLiteral("spiellizenz")) + QStringLiteral(", ") +
                   limit(info.tournamentLicences) + QLatin1Char(' ') +
                   LookupText(QStringLiteral("turnierlizenz"));
    if (!info.memberUntil.isEmpty())
        line += QStringLiteral(", ") + LookupText(QStringLiteral("mitgliedbis")) +
                QLatin1Char(' ') + info.memberUntil;
    return line;
}

} // namespace qv::net
