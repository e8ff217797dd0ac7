// The numbered text holder, its persisted form and its text file.
#include "msg_holder.h"

#include "persisted_list.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace quorvane {
namespace {

// SaveToFile writes this mark after each text and parseHolderFile looks for it, so both sides of
// the format depend on this one value.
const QString kEndMark = QStringLiteral("{$END$}");

// The lines a text is written as; an empty text is one empty line.
QStringList textLines(const QString& text) {
    // Carriage returns are dropped before splitting, so "a\r\nb" gives the lines "a" and "b".
    // Splitting an empty string still gives one empty element, which is how an empty text gets its
    // line.
    QString plain = text;
    plain.remove(u'\r');
    return plain.split(u'\n');
}

// The items of a holder file, or what is wrong with it ("line N: ...").
Result<QList<MsgItem>> parseHolderFile(const QString& content) {
    using R = Result<QList<MsgItem>>;
    QList<MsgItem> items;
    // An empty file is what SaveToFile writes for an empty holder, so blank content is a valid
    // list of no items, not a missing count.
    if (content.trimmed().isEmpty()) return items;
    QStringList lines = content.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
    }
    // A final line end leaves an empty element after the split: "0\n" gives "0" and "". Only that
    // one is removed, and since the content is not blank, lines[0] still exists afterwards.
    if (lines.last().isEmpty()) lines.removeLast();  // the line end of the last line
    // Takes a zero-based index and reports it one-based, as an editor numbers lines.
    auto lineError = [](qsizetype index, const QString& message) {
        return R::failure(QStringLiteral("line %1: ").arg(index + 1) + message);
    };
    bool ok = false;
    // The count decides how many items are read; lines after the last counted item are not looked
    // at.
    const int count = lines[0].trimmed().toInt(&ok);
    if (!ok || count < 0)
        return lineError(0, QStringLiteral("invalid item count '%1'").arg(lines[0]));
    qsizetype next = 1;
    // Appends lines to text from next up to the end mark and leaves next just behind it. Returns
    // false when the lines run out first. The lines "ab" and "cd" give "abcd".
    auto readText = [&](QString& text) -> bool {
        for (; next < lines.size(); ++next) {
            // The whole line must equal the mark, so a line that merely contains it, or has blanks
            // around it, remains text.
            if (lines[next] == kEndMark) {
                ++next;
                return true;
            }
            text += lines[next];
        }
        return false;
    };
    for (int k = 0; k < count; ++k) {
        // Must precede the access to lines[next]. The reported line is the one just past the end
        // of the file.
        if (next >= lines.size()) {
            return lineError(
                next, QStringLiteral("the file ends before item %1 of %2").arg(k + 1).arg(count));
        }
        MsgItem item;
        item.Item_id = lines[next].trimmed().toInt(&ok);
        if (!ok) return lineError(next, QStringLiteral("invalid item id '%1'").arg(lines[next]));
        // The id's line is remembered because a failed readText leaves next at the end of the
        // file, while the message should point to the item that was not closed.
        const qsizetype idLine = next++;
        // The evaluation order matters: the Arabic text comes first in the file, and the English
        // one is read only if the Arabic one was closed.
        if (!readText(item.Name_a) || !readText(item.Name_e)) {
            return lineError(
                idLine,
                QStringLiteral("item %1 is not closed by %2").arg(item.Item_id).arg(kEndMark));
        }
        items.append(std::move(item));
    }
    return items;
}

}  // namespace

Tx60MsgHolder::Tx60MsgHolder(QString name, QString ownerName)
    : m_name(std::move(name)), m_ownerName(std::move(ownerName)) {}

void Tx60MsgHolder::setReplaceQuestion(ReplaceQuestion ask) {
    m_ask = std::move(ask);
}

// The caller passes the complete prefix, since stringById names only the holder while GetStrA and
// GetStrE put the owner's name in front. outOfRange, by contrast, adds the holder's name itself.
QString Tx60MsgHolder::notFound(const QString& operation, qint32 id) const {
    return operation + QStringLiteral("\nItem ID (") + QString::number(id) +
           QStringLiteral(") not found.");
}

QString Tx60MsgHolder::outOfRange(const QString& operation, int index) const {
    return m_name + operation + QStringLiteral("\nIndex (") + QString::number(index) +
           QStringLiteral(") out of range.");
}

Result<QString> Tx60MsgHolder::stringById(qint32 id, Language language) const {
    const int i = GetIndex(id);
    if (i < 0) return Result<QString>::failure(notFound(m_name + QStringLiteral(".GetItem"), id));
    return language == Language::Arabic ? m_items[i].Name_a : m_items[i].Name_e;
}

Result<QString> Tx60MsgHolder::GetStrA(qint32 id) const {
    const int i = GetIndex(id);
    if (i < 0) {
        return Result<QString>::failure(
            notFound(m_ownerName + u'.' + m_name + QStringLiteral(".GetStrA"), id));
    }
    return m_items[i].Name_a;
}

Result<QString> Tx60MsgHolder::GetStrE(qint32 id) const {
    const int i = GetIndex(id);
    if (i < 0) {
        return Result<QString>::failure(
            notFound(m_ownerName + u'.' + m_name + QStringLiteral(".GetStrE"), id));
    }
    return m_items[i].Name_e;
}

bool Tx60MsgHolder::Add(qint32 id, const QString& nameA, const QString& nameE) {
    const int i = GetIndex(id);
    if (i < 0) {
        m_items.append(MsgItem{id, nameA, nameE});
        return true;
    }
    const QString question = QStringLiteral("Item number ") + QString::number(id) +
                             QStringLiteral(" already exists. Do you want to replace ?");
    // The emptiness test comes first because calling an empty std::function throws. Without a
    // question, or on a no, the held texts stay as they are. The index i was found before asking,
    // so the callback must not add or remove items of this holder.
    if (!m_ask || !m_ask(question)) return false;
    m_items[i].Name_a = nameA;
    m_items[i].Name_e = nameE;
    return true;
}

void Tx60MsgHolder::Delete(qint32 id) {
    const int i = GetIndex(id);
    if (i >= 0) m_items.removeAt(i);
}

Status Tx60MsgHolder::DeleteAt(int index) {
    if (index < 0 || index >= m_items.size())
        return Status::failure(outOfRange(QStringLiteral(".DeleteAt"), index));
    m_items.removeAt(index);
    return {};
}

Status Tx60MsgHolder::Replace(int index, const MsgItem& item) {
    if (index < 0 || index >= m_items.size())
        return Status::failure(outOfRange(QStringLiteral(".Replace"), index));
    // The entire record is overwritten, id included, without the question Add asks and without
    // sorting. The caller has to choose an id that no other item holds, as GetIndex finds only the
    // first.
    m_items[index] = item;
    return {};
}

Result<MsgItem> Tx60MsgHolder::GetItemRec(int index) const {
    if (index < 0 || index >= m_items.size())
        return Result<MsgItem>::failure(outOfRange(QStringLiteral(".GetItemRec"), index));
    return m_items[index];
}

int Tx60MsgHolder::GetIndex(qint32 id) const {
    // A linear search, because items may stand in the order they were added and a binary search
    // would need them sorted.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].Item_id == id) return i;
    }
    return -1;
}

// Called only with a completely parsed list, which is why a failed load leaves the holder as it
// was. As the holder is cleared first, Add can ask only about ids repeated within the list itself:
// for 7, 3, 7 it asks once, and the default answer keeps the first 7. Sorting comes last because
// Add appends; the result is 3, 7.
void Tx60MsgHolder::replaceAllSorted(const QList<MsgItem>& read) {
    Clear();
    for (const MsgItem& item : read) Add(item.Item_id, item.Name_a, item.Name_e);
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const MsgItem& a, const MsgItem& b) { return a.Item_id < b.Item_id; });
}

QString Tx60MsgHolder::writeItems() const {
    QStringList values;
    for (const MsgItem& item : m_items) {
        // Id, Arabic, English is the order in which readItems unpacks each record.
        values << QString::number(item.Item_id) << quoteListString(item.Name_a)
               << quoteListString(item.Name_e);
    }
    return writeCountedList(GetCount(), values);
}

Status Tx60MsgHolder::readItems(const QString& text) {
    using K = ListValue::Kind;
    const auto records = parseCountedList(text, {K::Integer, K::String, K::String});
    if (!records) return Status::failure(records.error());
    QList<MsgItem> read;
    read.reserve(records->size());
    for (const QList<ListValue>& r : *records)
        read.append(MsgItem{qint32(r[0].integer), r[1].string, r[2].string});
    replaceAllSorted(read);
    return {};
}

Status Tx60MsgHolder::SaveToFile(const QString& fileName) const {
    const QString where = m_name + QStringLiteral(".SaveToFile\n");
    QString content;
    // An empty holder leaves content empty, so not even a count of 0 is written.
    if (!m_items.isEmpty()) {
        QStringList lines{QString::number(m_items.size())};
        for (const MsgItem& item : m_items) {
            lines << QString::number(item.Item_id) << textLines(item.Name_a) << kEndMark
                  << textLines(item.Name_e) << kEndMark;
        }
        content = lines.join(u'\n') + u'\n';
    }
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so a
    // failed save leaves an existing file intact.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return Status::failure(where + file.errorString());
    const QByteArray bytes = content.toUtf8();
    // The length is compared in bytes of the UTF-8 form, not in characters. A short write skips
    // commit, and the unfinished output is discarded when file goes out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(where + file.errorString());
    return {};
}

Status Tx60MsgHolder::LoadFromFile(const QString& fileName) {
    const QString where = m_name + QStringLiteral(".LoadFromFile\n");
    const QFileInfo info(fileName);
    // A folder of that name gets the same message as a missing file.
    if (!info.exists() || info.isDir())
        return Status::failure(where + QStringLiteral("File not found."));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return Status::failure(where + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll returns whatever it could read, so a failure partway shows only in error(). Without
    // this test a truncated file would go on to the parser.
    if (file.error() != QFileDevice::NoError) return Status::failure(where + file.errorString());
    // The three bytes of the UTF-8 byte order mark are cut off before decoding, so that the first
    // line begins with the count.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const Result<QList<MsgItem>> read = parseHolderFile(QString::fromUtf8(bytes));
    if (!read) return Status::failure(where + read.error());
    // The holder is first changed here, after reading and parsing have both succeeded.
    replaceAllSorted(*read);
    return {};
}

}  // namespace quorvane
