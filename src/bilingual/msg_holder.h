// Tx60MsgHolder: a named holder of numbered Arabic/English text pairs (often SQL statements),
// with its persisted "Items" form and its own text file format.
#pragma once

#include "common/language.h"
#include "common/result.h"

#include <QList>
#include <QString>

#include <functional>

namespace quorvane {

// One numbered text pair of a holder.
struct MsgItem {
    qint32 Item_id = 0;
    QString Name_a;  // Arabic text; may be empty
    QString Name_e;  // English text; may be empty
    bool operator==(const MsgItem&) const = default;
};

// Asked when Add meets an id that is already held; true replaces the texts.
using ReplaceQuestion = std::function<bool(const QString& question)>;

// Items keep the order in which they were added; loading (file or persisted form) sorts them
// by Item_id. Failure texts name the holder, as the messages of the program show them.
class Tx60MsgHolder {
public:
    // name: the holder's component name; ownerName: the name of the window that owns it.
    explicit Tx60MsgHolder(QString name = {}, QString ownerName = {});

    const QString& name() const { return m_name; }
    const QString& ownerName() const { return m_ownerName; }

    // Replaces the question asked by Add for an existing id. The default answers no, so
    // that nothing is replaced without a caller that can ask the user. An empty function
    // restores the default.
    void setReplaceQuestion(ReplaceQuestion ask);

    // Name_a for Arabic, Name_e for English; a missing id fails with
    // name + ".GetItem\nItem ID (<id>) not found.".
    Result<QString> stringById(qint32 id, Language language) const;
    // One side regardless of language; a missing id fails with
    // owner name + "." + name + ".GetStrA" (".GetStrE") + "\nItem ID (<id>) not found.".
    Result<QString> GetStrA(qint32 id) const;
    Result<QString> GetStrE(qint32 id) const;

    // Appends a new id. For an id already held it asks
    // "Item number <id> already exists. Do you want to replace ?" and replaces the texts on
    // yes. Returns whether the texts were stored.
    bool Add(qint32 id, const QString& nameA, const QString& nameE);
    // Removes the item; a missing id does nothing.
    void Delete(qint32 id);
    // Removes the item at the index; outside the range fails with
    // name + ".DeleteAt\nIndex (<index>) out of range.".
    Status DeleteAt(int index);
    // Overwrites the item at the index; outside the range fails with
    // name + ".Replace\nIndex (<index>) out of range.".
    Status Replace(int index, const MsgItem& item);
    // The item at the index; outside the range fails with
    // name + ".GetItemRec\nIndex (<index>) out of range.".
    Result<MsgItem> GetItemRec(int index) const;
    // The index of the id, -1 when missing.
    int GetIndex(qint32 id) const;
    int GetCount() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    // Copies the items; name, owner and question stay.
    void Assign(const Tx60MsgHolder& source) { m_items = source.m_items; }

    const QList<MsgItem>& items() const { return m_items; }

    // The persisted form: "(count id 'a' 'e' ...)", "(0)" when empty.
    QString writeItems() const;
    // Clears the holder, adds the items of the persisted form as by Add and sorts them by id.
    // A malformed form fails with "position N: ..." and leaves the holder unchanged.
    Status readItems(const QString& text);

    // Writes the text file (UTF-8, LF line ends): the count; per item its id, the lines of
    // Name_a, "{$END$}", the lines of Name_e, "{$END$}". An empty holder writes an empty file.
    // Failures: name + ".SaveToFile\n" + the system's error text.
    Status SaveToFile(const QString& fileName) const;
    // Reads a file written by SaveToFile (CR LF line ends and a byte order mark are accepted).
    // The lines of each text are joined without separators. Items are added as by Add, then
    // sorted by id. A missing file fails with name + ".LoadFromFile\nFile not found."; other
    // faults with name + ".LoadFromFile\n" + what is wrong; on failure the holder is unchanged.
    Status LoadFromFile(const QString& fileName);

private:
    QString notFound(const QString& operation, qint32 id) const;
    QString outOfRange(const QString& operation, int index) const;
    void replaceAllSorted(const QList<MsgItem>& read);

    QString m_name;
    QString m_ownerName;
    ReplaceQuestion m_ask;
    QList<MsgItem> m_items;
};

}  // namespace quorvane
