// The options of the commands that talk to a server (report, invoices): "--name value" or
// "--name=value" and flags, read with checks that name the option at fault.
#pragma once

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>

namespace quorvane::cli {

// Splits the words after a command into options with values and bare flags, then hands them out
// through typed readers. The constructor of Args checks only the shape: known names, a value where
// one is needed, and no option with a value given twice. Whether a value is a date, a number or
// one of a list is checked when the matching reader is called. Problems on either path are thrown
// as BadOption, so a command should build and read its Args inside one try block.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadOption = 2;

struct BadOption {
    QString message;
};

// The text goes out as UTF-8 whatever the locale, and by byte count, so an embedded zero byte does
// not cut it short.
inline void printLine(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

// The options given: "--name value" or "--name=value", and flags.
class Args {
public:
    // Names in both lists carry their dashes, as in "--user", because they are compared with the
    // words as typed.
    Args(const QStringList& args, const QStringList& valued, const QStringList& flags) {
        for (qsizetype i = 0; i < args.size(); ++i) {
            QString name = args[i];
            QString value;
            bool hasValue = false;
            // Splits at the first equals sign only, so "--pdf=a=b" gives the name --pdf and the
            // value a=b.
            if (const qsizetype eq = name.indexOf(u'='); name.startsWith(u"--") && eq > 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                hasValue = true;
            }
            // A flag with a value attached, such as "--all=1", does not count as a flag and goes
            // on to the check of the valued names. Repeating a flag changes nothing, since it
            // lands in a set.
            if (flags.contains(name) && !hasValue) {
                m_flags.insert(name);
                continue;
            }
            if (!valued.contains(name))
                throw BadOption{QStringLiteral("unknown option %1").arg(name)};
            if (!hasValue) {
                if (i + 1 >= args.size())
                    throw BadOption{QStringLiteral("%1 needs a value").arg(name)};
                // Moves the index past the value too, or the loop would read it next as an option
                // name.
                value = args[++i];
            }
            if (m_values.contains(name))
                throw BadOption{QStringLiteral("%1 given twice").arg(name)};
            m_values.insert(name, value);
        }
    }
    // True also for an option given with an empty value, as in "--lang=", which value() alone
    // cannot tell from an absent one.
    bool has(const char* name) const { return m_values.contains(QLatin1String(name)); }
    QString value(const char* name) const { return m_values.value(QLatin1String(name)); }
    bool flag(const char* name) const { return m_flags.contains(QLatin1String(name)); }

    QDate date(const char* name, const QDate& fallback = {}) const {
        if (!has(name)) return fallback;
        // The fixed pattern also rejects days that do not exist: 2023-02-30 gives an invalid date.
        const QDate d = QDate::fromString(value(name), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            throw BadOption{
                QStringLiteral("%1 expects a date as YYYY-MM-DD").arg(QLatin1String(name))};
        return d;
    }
    // Has no fallback: an absent option reads as empty text and throws, so ask has() first when
    // the option may be left out.
    qint64 number(const char* name) const {
        bool ok = false;
        const qint64 n = value(name).toLongLong(&ok);
        if (!ok)
            throw BadOption{QStringLiteral("%1 expects a whole number").arg(QLatin1String(name))};
        return n;
    }
    // One of choices, by name; fallback when not given.
    template <class T>
    T choice(const char* name, const QList<std::pair<const char*, T>>& choices, T fallback) const {
        if (!has(name)) return fallback;
        // Names are collected while searching and used only if nothing matches, so the error can
        // list every choice.
        QStringList names;
        for (const auto& [text, v] : choices) {
            if (value(name) == QLatin1String(text)) return v;
            names << QLatin1String(text);
        }
        throw BadOption{
            QStringLiteral("%1 is one of %2").arg(QLatin1String(name), names.join(u", "))};
    }
    // "A" or "A-B" (as typed: the report checks the numbers).
    std::pair<QString, QString> range(const char* name) const {
        const QString v = value(name);
        // The search starts at the second character, so a leading minus stays part of the first
        // value: "100-120" splits into 100 and 120, while "-5" stays whole with an empty second
        // part.
        const qsizetype dash = v.indexOf(u'-', 1);
        if (dash < 0) return {v.trimmed(), {}};
        return {v.left(dash).trimmed(), v.mid(dash + 1).trimmed()};
    }

private:
    QHash<QString, QString> m_values;
    QSet<QString> m_flags;
};

}  // namespace quorvane::cli
