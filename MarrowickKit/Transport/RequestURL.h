#pragma once

#include "MarrowickKit/Transport/HTTPClient.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace marrowick {

// A URL as the user wrote it, for a request. QUrl reads its scheme, host and port; the path and
// query go on the request line as written, since QUrl rewrites their escapes ("%7e" as "~",
// "%2f" as "%2F") and servers that check signed URLs refuse what it sends then.
struct RequestURL {
    QUrl url;
    QByteArray target; // the path and query, what is not ASCII percent-encoded as UTF-8

    HTTPRequest request() const;
};

// `text` read strictly as a URL (RFC 3986), or nothing. A text that names a user or a password
// throws ProviderError::misconfigured with userInfoMessage(), whether it parses or not: the
// request would go without them, and a refusal the user cannot explain is all they would see.
std::optional<RequestURL> parsedURL(const QString &text);

// The URL of a request to a user's server: as parsedURL(), and also an http or https URL with a
// host, or nothing. A text that merely parses ("localhost:3001", "nas/metrics") is not a server
// address.
std::optional<RequestURL> requestURL(const QString &text);

// `baseURL` without any "/" at either end, followed by `path` (which starts with "/"), as a
// request URL; nothing when that is not one.
std::optional<RequestURL> requestURL(const QString &baseURL, const QString &path);

// Why a text is not the URL of a request to a user's server, as requestURL() reads it, or none:
// white space at either end (as pasted) or inside, a scheme other than http:// or https://, no
// host, a port that is not a number of 1 to 65535 (a port of 0, which parses, reaches no
// server), or anything else the strict reading refuses. A user or password is not judged here.
enum class URLFault { none, spaceAtEnd, space, scheme, host, port, malformed };
URLFault requestURLFault(const QString &text);

// The URL text with its password, if it names one, shown as "•••": for showing it.
QString withHiddenPassword(const QString &text);

// Whether a URL text carries a user or a password before its host ("http://user:pa%40ss@host/"),
// even one that does not parse ("http://user:p@ss@host/").
bool namesUserInfo(const QString &text);

QString userInfoMessage();

} // namespace marrowick
