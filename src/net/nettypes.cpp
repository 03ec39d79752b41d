#include "net/nettypes.h"

#include "app/language.h"

namespace qv::net {

QString renderNetText(const NetText& t)
{
    QString text = qv::app::LookupText(t.key);
    const QString arg = t.argIsKey ? qv::app::LookupText(t.arg) : t.arg;
    if (!arg.isEmpty()) {
        qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at < 0)
            at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, arg);
        else
            text += QLatin1Char(' ') + arg;
    }
    return text + t.extra;
}

} // namespace qv::net
