#ifndef SECRETREDACTOR_H
#define SECRETREDACTOR_H

#include "zubdotnet_global.h"

#include <QString>
#include <QStringList>

// The one place that hides secret and personal values before a text reaches a debug line, the
// shared-memory log channel or the uploaded operation log.
//
// The values of the keys in secretKeys() are replaced by mask() wherever they appear as
// a form or query pair (key=value, up to "&", white space or a quote) or as a JSON member
// ("key": "value", "key": 123, or an array or object as a whole). Keys match whole and without
// regard to case, so "renew=1" or "oldest=2" stay as they are. URLs are redacted in their
// encoded form, where a value is one piece.
class ZUBDOTNET_EXPORT SecretRedactor
{
public:
    static QString redact(const QString &text);
    static QStringList secretKeys();
    static QString mask();

    // A reply body as a debug line holds it: redacted, then cut to MaxLoggedChars with its
    // whole size in UTF-8 bytes noted, so that one large reply cannot flood the log.
    static QString loggedBody(const QString &body);
    static constexpr int MaxLoggedChars = 2048;
};

#endif // SECRETREDACTOR_H
