// The hotel-db command: options to a HotelConnectionInfo, then createHotelStandIn.
#include "hotel_command.h"

#include "hotel/hotel_connection.h"
#include "hotel/hotel_database.h"

#include <QString>

#include <cstdio>
#include <optional>

namespace quorvane {

// Reads the options of one command, turns them into a single HotelConnectionInfo and passes it to
// createHotelStandIn. The loop only collects texts; the rule that exactly one database is named is
// checked after it, when all words have been seen. Option errors leave through badOption with the
// usage text and exit code 2, while a failed creation prints one line and gives 1. On success the
// masked connection text is the only thing written to standard output.
const char kHotelDbUsage[] =
    "  quorvane-cli hotel-db (--sqlite FILE | --postgres \"host=... port=... user=... "
    "dbname=...\") [--demo]\n";

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadOption = 2;

void printLine(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

// Returns the exit code as well as printing, so a caller can report and leave in one statement.
int badOption(const QString& message) {
    printLine(stderr, QStringLiteral("quorvane-cli hotel-db: ") + message);
    std::fputs("usage:\n", stderr);
    std::fputs(kHotelDbUsage, stderr);
    return kExitBadOption;
}

}  // namespace

int runHotelDbCommand(const QStringList& args) {
    std::optional<QString> sqlite;
    std::optional<QString> postgres;
    bool demo = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        // The optional keeps "--sqlite=" (a value is there but empty) apart from "--sqlite" (the
        // value is the next word).
        std::optional<QString> value;
        if (const qsizetype eq = name.indexOf(u'='); name.startsWith(u"--") && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        // Help is answered as soon as the loop reaches it, so a bad option standing before it is
        // reported instead.
        if (name == u"--help" && !value) {
            std::fputs("usage:\n", stdout);
            std::fputs(kHotelDbUsage, stdout);
            return 0;
        }
        if (name == u"--demo" && !value) {
            demo = true;
            continue;
        }
        // Both database options are handled alike from here on, through a pointer to the variable
        // to fill. Null covers unknown names and also "--demo=1", which did not match the bare
        // flag above.
        std::optional<QString>* target = name == u"--sqlite"     ? &sqlite
                                         : name == u"--postgres" ? &postgres
                                                                 : nullptr;
        if (!target) return badOption(QStringLiteral("unknown option %1").arg(name));
        // Tests the optional rather than its text, so the second use is refused even when both
        // values are the same.
        if (target->has_value()) return badOption(QStringLiteral("%1 given twice").arg(name));
        if (!value) {
            if (i + 1 >= args.size())
                return badOption(QStringLiteral("%1 needs a value").arg(name));
            value = args[++i];
        }
        // Applies to both ways of giving a value. Blanks alone count as missing, but a value that
        // passes is stored untrimmed.
        if (value->trimmed().isEmpty())
            return badOption(QStringLiteral("%1 needs a value").arg(name));
        *target = *value;
    }
    // The two sides are equal when both options are given and when neither is, so one comparison
    // refuses both cases.
    if (sqlite.has_value() == postgres.has_value())
        return badOption(QStringLiteral("give either --sqlite FILE or --postgres TEXT"));

    HotelConnectionInfo info;
    if (sqlite) {
        info.kind = HotelDbKind::SQLite;
        info.file = *sqlite;
    } else {
        // Text that cannot be read as a connection is a mistake in the options, so it ends with
        // code 2 before any database is touched.
        const Result<HotelConnectionInfo> parsed = hotelConnectionFromPostgresText(*postgres);
        if (!parsed) return badOption(QStringLiteral("--postgres: ") + parsed.error());
        info = *parsed;
    }
    const Result<QString> connStr = createHotelStandIn(info, demo);
    if (!connStr) {
        printLine(stderr, QStringLiteral("quorvane-cli hotel-db: ") + connStr.error());
        return kExitFailed;
    }
    printLine(stdout, maskedHotelConnStr(*connStr));
    return 0;
}

}  // namespace quorvane
