// Parsing, formatting and opening the hotel connection text.
#include "hotel_connection.h"

#include "common/text_codec.h"
#include "dbadmin/sql_guard.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

#include <utility>
#include <vector>

namespace quorvane {

namespace {

// Stands in for a password both in masked connection texts and in error messages of
// openHotelDatabase.
const QString kMask = QStringLiteral("****");

// One "key=value" piece. The positions count characters in the original text, so that
// maskedHotelConnStr can replace a value in place without rebuilding the text.
struct Pair {
    QString key;               // trimmed, as written
    QString value;             // unquoted
    qsizetype valueBegin = 0;  // where the value's text (quotes included) starts
    qsizetype valueEnd = 0;    // one past its end
};

// Splits text into its pairs. strict: a pair without "=" and an unterminated quote are errors;
// otherwise they are taken as far as they go (for masking).
Result<std::vector<Pair>> splitPairs(QStringView text, bool strict) {
    using R = Result<std::vector<Pair>>;
    // Each round of the loop reads one key up to "=" or ";", then its value up to the closing ";".
    // For User="a""b";Port=5 the first pair gets the value a"b with valueBegin 5 and valueEnd 11,
    // quotes included, and the second gets 5.
    std::vector<Pair> pairs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype keyBegin = i;
        while (i < n && text[i] != u'=' && text[i] != u';') ++i;
        const QString key = text.mid(keyBegin, i - keyBegin).trimmed().toString();
        if (i >= n || text[i] == u';') {
            if (!key.isEmpty() && strict)
                return R::failure(QStringLiteral("\"%1\" has no \"=\"").arg(key));
            // Steps over the ";" (or past the end). Empty pieces, as in ";;" or after a trailing
            // ";", are skipped in both modes.
            ++i;
            continue;
        }
        ++i;  // "="
        Pair pair;
        pair.key = key;
        // Looks ahead past blanks for an opening quote without moving i, because an unquoted value
        // is measured from i.
        qsizetype v = i;
        while (v < n && (text[v] == u' ' || text[v] == u'\t')) ++v;
        if (v < n && text[v] == u'"') {
            pair.valueBegin = v;
            qsizetype j = v + 1;
            bool closed = false;
            for (; j < n; ++j) {
                if (text[j] != u'"') {
                    pair.value += text[j];
                    continue;
                }
                // A doubled quote inside a quoted value stands for one quote character; a single
                // one ends the value.
                if (j + 1 < n && text[j + 1] == u'"') {
                    pair.value += u'"';
                    ++j;
                    continue;
                }
                closed = true;
                break;
            }
            if (!closed) {
                if (strict)
                    return R::failure(
                        QStringLiteral("the value of %1 has no closing quote").arg(key));
                // Without a closing quote the value runs to the end of the text, so no further
                // pair can follow and masking covers all the rest.
                pair.valueEnd = n;
                pairs.push_back(std::move(pair));
                break;
            }
            // On leaving the loop j stands on the closing quote, so the end is one past it.
            pair.valueEnd = j + 1;
            i = j + 1;
            while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
            if (i < n && text[i] != u';') {
                if (strict)
                    return R::failure(
                        QStringLiteral("text after the closing quote of %1").arg(key));
                while (i < n && text[i] != u';') ++i;
            }
        } else {
            // An unquoted value keeps its surrounding blanks in the positions but not in the
            // value. It stops only at ";", so a further "=" belongs to it.
            pair.valueBegin = i;
            while (i < n && text[i] != u';') ++i;
            pair.valueEnd = i;
            pair.value = text.mid(pair.valueBegin, i - pair.valueBegin).trimmed().toString();
        }
        pairs.push_back(std::move(pair));
        ++i;  // ";"
    }
    return pairs;
}

// Also used for the Kind value, so "kind=sqlite" is accepted.
bool keyIs(const QString& key, QStringView name) {
    return key.compare(name, Qt::CaseInsensitive) == 0;
}

Result<int> parsePort(const QString& text) {
    bool ok = false;
    // Empty text fails the conversion and is refused like any other non-number. Port 0 is refused
    // too, which leaves 0 free to mean "no port given" in HotelConnectionInfo.
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return Result<int>::failure(
            QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(text));
    return port;
}

// A value as it goes into the text: quoted when it would not read back as itself.
QString formatValue(const QString& value) {
    // The empty test comes first because front() and back() must not be called on an empty string.
    // Blanks at either end need quotes since splitPairs trims unquoted values.
    const bool quote = value.isEmpty() || value.contains(u';') || value.contains(u'"') ||
                       value.contains(u'=') || value.front().isSpace() || value.back().isSpace();
    if (!quote) return value;
    QString text = value;
    // Doubles inner quotes, the form splitPairs undoes: a;"b is written as "a;""b".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// These spellings go into the connection text, so they must stay ones that parseHotelConnStr
// accepts as Kind.
QString kindName(HotelDbKind kind) {
    return kind == HotelDbKind::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

}  // namespace

Result<HotelConnectionInfo> parseHotelConnStr(QStringView text) {
    using R = Result<HotelConnectionInfo>;
    if (text.trimmed().isEmpty()) return R::failure(QStringLiteral("the connection text is empty"));
    const Result<std::vector<Pair>> pairs = splitPairs(text, true);
    if (!pairs) return R::failure(pairs.error());

    // The order must match the enum below, whose constants index values and given; a new key needs
    // an entry in both and larger arrays.
    static const QStringList kKeys = {QStringLiteral("Kind"),     QStringLiteral("Host"),
                                      QStringLiteral("Port"),     QStringLiteral("User"),
                                      QStringLiteral("Password"), QStringLiteral("Database"),
                                      QStringLiteral("File")};
    QString values[7];
    // Kept apart from values so that a key written with an empty value still counts as given, for
    // the duplicate check and for keys of the wrong kind.
    bool given[7] = {};
    for (const Pair& pair : *pairs) {
        qsizetype index = -1;
        for (qsizetype j = 0; j < kKeys.size(); ++j)
            if (keyIs(pair.key, kKeys[j])) index = j;
        if (index < 0) return R::failure(QStringLiteral("unknown key \"%1\"").arg(pair.key));
        if (given[index])
            return R::failure(QStringLiteral("the key %1 is given twice").arg(kKeys[index]));
        given[index] = true;
        values[index] = pair.value;
    }
    enum { Kind, Host, Port, User, Password, Database, File };

    HotelConnectionInfo info;
    if (!given[Kind]) return R::failure(QStringLiteral("the connection text names no Kind"));
    if (keyIs(values[Kind], u"PostgreSQL")) {
        info.kind = HotelDbKind::PostgreSQL;
    } else if (keyIs(values[Kind], u"SQLite")) {
        info.kind = HotelDbKind::SQLite;
    } else {
        return R::failure(
            QStringLiteral("unknown Kind \"%1\" (PostgreSQL or SQLite)").arg(values[Kind]));
    }
    // Keys that belong to the other kind are an error rather than ignored. "Kind=SQLite;Host=" is
    // refused although the host is empty.
    auto refuse = [&](int key) {
        return R::failure(QStringLiteral("the key %1 does not belong to a %2 connection")
                              .arg(kKeys[key], kindName(info.kind)));
    };
    if (info.kind == HotelDbKind::SQLite) {
        for (int key : {Host, Port, User, Password, Database})
            if (given[key]) return refuse(key);
        if (values[File].isEmpty())
            return R::failure(QStringLiteral("the connection text names no File"));
        info.file = values[File];
        return info;
    }
    if (given[File]) return refuse(File);
    info.host = values[Host];
    // Left out, the port keeps the default of HotelConnectionInfo; written but empty, it is an
    // error.
    if (given[Port]) {
        const Result<int> port = parsePort(values[Port]);
        if (!port) return R::failure(port.error());
        info.port = *port;
    }
    info.user = values[User];
    // The text holds the password in encoded form and info holds it decoded. An empty one skips
    // the decoding and counts as no password.
    if (!values[Password].isEmpty()) {
        const Result<QString> password = decodePasswordText(values[Password]);
        // The message leaves out the value, so the password text doesn't reach a log or a dialog
        // through it.
        if (!password)
            return R::failure(QStringLiteral("the password is not in the stored encoding"));
        info.password = *password;
    }
    if (values[Database].isEmpty())
        return R::failure(QStringLiteral("the connection text names no Database"));
    info.database = values[Database];
    return info;
}

Result<QString> formatHotelConnStr(const HotelConnectionInfo& info) {
    using R = Result<QString>;
    // Empty optional fields are left out instead of written as empty keys. A PostgreSQL result
    // looks like Kind=PostgreSQL;Host=db1;Port=5433;User=u;Password=...;Database=hotel.
    QStringList parts{QStringLiteral("Kind=") + kindName(info.kind)};
    auto add = [&](const char* key, const QString& value) {
        parts << QLatin1String(key) + u'=' + formatValue(value);
    };
    if (info.kind == HotelDbKind::SQLite) {
        if (info.file.isEmpty()) return R::failure(QStringLiteral("no database file is given"));
        add("File", info.file);
        return parts.join(u';');
    }
    if (info.database.isEmpty()) return R::failure(QStringLiteral("no database name is given"));
    if (!info.host.isEmpty()) add("Host", info.host);
    // 0 means that no port is set and is left out; other values are held to the range that
    // parsePort accepts, so the text can be parsed again.
    if (info.port != 0) {
        if (info.port < 1 || info.port > 65535)
            return R::failure(
                QStringLiteral("the port %1 is not a number from 1 to 65535").arg(info.port));
        add("Port", QString::number(info.port));
    }
    if (!info.user.isEmpty()) add("User", info.user);
    // Encoding comes before formatValue adds quotes, and parsing undoes the two in the opposite
    // order.
    if (!info.password.isEmpty()) {
        const Result<QString> encoded = encodePasswordText(info.password);
        if (!encoded)
            return R::failure(
                QStringLiteral("the password holds a character that cannot be "
                               "stored (code 256 or above)"));
        add("Password", *encoded);
    }
    add("Database", info.database);
    return parts.join(u';');
}

Result<QString> formatHotelConnStr(HotelDbKind kind, const QString& server, bool integrated,
                                   const QString& user, const QString& password,
                                   const QString& databaseOrFile) {
    HotelConnectionInfo info;
    info.kind = kind;
    // For SQLite the server, user, password and integrated arguments are ignored, and
    // databaseOrFile is the file's path.
    if (kind == HotelDbKind::SQLite) {
        info.file = databaseOrFile;
        return formatHotelConnStr(info);
    }
    QString host = server.trimmed();
    QString portText;
    bool hasPort = false;
    // Brackets keep the colons of an IPv6 address apart from the port's colon: "[::1]:5433" gives
    // the host ::1 and the port 5433, and "[::1]" gives the host alone.
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return Result<QString>::failure(
                QStringLiteral("the server \"%1\" has no closing \"]\"").arg(server));
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return Result<QString>::failure(
                QStringLiteral("text after the address of \"%1\"").arg(server));
        // Holds for a bare ":" as well, so "[::1]:" goes to parsePort with empty text and is
        // refused.
        hasPort = !rest.isEmpty();
        portText = rest.mid(1);
        host = host.mid(1, close - 1);
    } else if (host.count(u':') == 1) {
        // One colon separates the port; more are an IPv6 address without one.
        const qsizetype colon = host.indexOf(u':');
        // "db1:5433" gives db1 and 5433, while "db1:" fails in parsePort.
        hasPort = true;
        portText = host.mid(colon + 1);
        host = host.left(colon);
    }
    if (hasPort) {
        const Result<int> port = parsePort(portText);
        if (!port) return Result<QString>::failure(port.error());
        info.port = *port;
    }
    info.host = host;
    // With integrated login the user and password arguments are dropped, so neither appears in the
    // text.
    if (!integrated) {
        info.user = user;
        info.password = password;
    }
    info.database = databaseOrFile;
    return formatHotelConnStr(info);
}

QString maskedHotelConnStr(QStringView text) {
    // Lenient splitting has no failing path, which is why pairs is used below without a check. It
    // also lets a text that parseHotelConnStr would refuse be shown.
    const Result<std::vector<Pair>> pairs = splitPairs(text, false);
    QString out = text.toString();
    // From the last pair backwards, so earlier positions stay valid.
    for (auto it = pairs->rbegin(); it != pairs->rend(); ++it) {
        if (!keyIs(it->key, u"Password")) continue;
        // The mask's length differs from the value's. In "Password=ab;Password=cdefg" masking the
        // first value first would move the second from position 21 to 23.
        out.replace(it->valueBegin, it->valueEnd - it->valueBegin, kMask);
    }
    return out;
}

Result<HotelConnectionInfo> hotelConnectionFromPostgresText(QStringView text) {
    using R = Result<HotelConnectionInfo>;
    HotelConnectionInfo info;
    info.kind = HotelDbKind::PostgreSQL;
    // Splits at every space and knows no quoting, so no value may contain a space.
    for (const QStringView pair : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        // Refuses both a missing "=" (-1) and an empty key (0). Only the first "=" separates, so a
        // value may contain more of them.
        if (eq <= 0) return R::failure(QStringLiteral("\"%1\" is not key=value").arg(pair));
        const QStringView key = pair.left(eq);
        const QString value = pair.mid(eq + 1).toString();
        // Unlike in parseHotelConnStr, keys must be in lower case here, and a key given twice
        // takes its last value.
        if (key == u"host") {
            info.host = value;
        } else if (key == u"port") {
            const Result<int> port = parsePort(value);
            if (!port) return R::failure(port.error());
            info.port = *port;
        } else if (key == u"user") {
            info.user = value;
        } else if (key == u"password") {
            // Taken as it stands: this format carries the password in plain form, not in the
            // encoding of the hotel connection text.
            info.password = value;
        } else if (key == u"dbname") {
            info.database = value;
        } else {
            return R::failure(QStringLiteral("unknown connection key \"%1\"").arg(key));
        }
    }
    if (info.database.isEmpty()) return R::failure(QStringLiteral("no dbname is given"));
    return info;
}

Status openHotelDatabase(const HotelConnectionInfo& info, const QString& connectionName,
                         const QString& databaseOverride) {
    const bool sqlite = info.kind == HotelDbKind::SQLite;
    // SQLite creates a missing file on opening, so without this test a mistyped path would give an
    // empty database instead of an error.
    if (sqlite && !QFileInfo(info.file).isFile())
        return Status::failure(QStringLiteral("there is no hotel database file ") + info.file);
    QString error;
    {
        // The block limits the life of db: Qt requires that no QSqlDatabase object still refers to
        // a connection when removeDatabase is called on it.
        QSqlDatabase db = QSqlDatabase::addDatabase(
            sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), connectionName);
        if (!db.isValid()) {
            error = QStringLiteral("the database driver ") + db.driverName() +
                    QStringLiteral(" is not installed");
        } else if (sqlite) {
            db.setDatabaseName(info.file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") +
                                 QString::number(kHotelBusyTimeoutMs));
        } else {
            // The override replaces only the database name; host, user and password still come
            // from info. It has no effect on SQLite.
            db.setDatabaseName(databaseOverride.isEmpty() ? info.database : databaseOverride);
            db.setHostName(info.host);
            // Without a port the driver uses its own default.
            if (info.port > 0) db.setPort(info.port);
            db.setUserName(info.user);
            db.setPassword(info.password);
            db.setConnectOptions(QStringLiteral("connect_timeout=") +
                                 QString::number(kHotelConnectTimeoutSeconds));
        }
        if (error.isEmpty() && !db.open()) {
            error = db.lastError().text().trimmed();
            if (error.isEmpty()) error = QStringLiteral("cannot open the hotel database");
        }
        // Client SQL reaches the hotel database too (the hotel providers and look-ups): the
        // same guard as on the system's own SQLite connections.
        if (error.isEmpty() && sqlite) {
            // A guard that can't be installed counts as a failed opening: the connection is closed
            // and removed below, so it doesn't stay usable without the guard.
            if (const Status s = installSqliteGuard(db); !s) error = s.error();
        }
        // On success the connection stays open and registered under connectionName until
        // closeHotelDatabase is called with that name.
        if (error.isEmpty()) return {};
        // Driver messages may repeat connection details, so the password is masked in them. The
        // empty test matters because replacing an empty string would put the mask between all
        // characters.
        if (!info.password.isEmpty()) error.replace(info.password, kMask);
        db.close();
    }
    // Reached only on failure, so a failed attempt leaves no connection registered under the name.
    QSqlDatabase::removeDatabase(connectionName);
    return Status::failure(error);
}

void closeHotelDatabase(const QString& connectionName) {
    // Makes the call harmless for a name that was never opened or is already closed.
    if (!QSqlDatabase::contains(connectionName)) return;
    {
        // Passing false keeps Qt from opening the connection just to close it. The inner block
        // ends db before the removal, as in openHotelDatabase.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

}  // namespace quorvane
