// The numbered text holder: look-ups, editing, persisted form and its text file.
#include "bilingual/msg_holder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks a holder of numbered Arabic and English texts that can be stored in two ways: as a quoted
// list through readItems and writeItems, or as a text file through SaveToFile and LoadFromFile.
// Items keep the order in which they were added until one of the two reads replaces them, sorted
// by id. Failure texts begin with the names given to the constructor, so a message leads back to
// its holder. readBytes returns a marker when a file cannot be opened, so that a missing file is
// not taken for an empty one.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT macros return from the function they stand in, which must therefore be void. A failure
// here marks the test as failed but does not stop the calling test.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(MsgHolder, LooksUpBothSidesAndNamesItselfInFailures) {
    Tx60MsgHolder holder(QStringLiteral("Msgs"), QStringLiteral("InvoiceForm"));
    ASSERT_TRUE(holder.readItems(
        QStringLiteral("(1 1 'db' 'Select * From Invoices Order By Invoice_date, Invoice_id;')")));
    EXPECT_EQ(holder.stringById(1, Language::Arabic).value(), QStringLiteral("db"));
    EXPECT_EQ(holder.stringById(1, Language::English).value(),
              QStringLiteral("Select * From Invoices Order By Invoice_date, Invoice_id;"));
    EXPECT_EQ(holder.GetStrA(1).value(), QStringLiteral("db"));

    // The route decides the failure text: stringById reports the holder name and GetItem, while
    // GetStrA and GetStrE put the second constructor argument in front and name themselves.
    EXPECT_EQ(holder.stringById(4, Language::English).error(),
              QStringLiteral("Msgs.GetItem\nItem ID (4) not found."));
    EXPECT_EQ(holder.GetStrA(4).error(),
              QStringLiteral("InvoiceForm.Msgs.GetStrA\nItem ID (4) not found."));
    EXPECT_EQ(holder.GetStrE(4).error(),
              QStringLiteral("InvoiceForm.Msgs.GetStrE\nItem ID (4) not found."));
}

TEST(MsgHolder, AddAsksBeforeReplacing) {
    Tx60MsgHolder holder(QStringLiteral("H"));
    EXPECT_TRUE(holder.Add(3, QStringLiteral("a"), QStringLiteral("e")));
    // With no question callback set, a repeated id is refused and the old texts stay.
    EXPECT_FALSE(holder.Add(3, QStringLiteral("a2"), QStringLiteral("e2")));
    EXPECT_EQ(holder.GetStrE(3).value(), QStringLiteral("e"));

    QStringList asked;
    // The callback's answer decides the replacement. Recording the question lets the test show
    // that it was asked once, for the repeated id, and with which words.
    holder.setReplaceQuestion([&](const QString& question) {
        asked << question;
        return true;
    });
    EXPECT_TRUE(holder.Add(3, QStringLiteral("a2"), QStringLiteral("e2")));
    EXPECT_EQ(asked, QStringList{
                         QStringLiteral("Item number 3 already exists. Do you want to replace ?")});
    EXPECT_EQ(holder.GetCount(), 1);
    EXPECT_EQ(holder.GetStrA(3).value(), QStringLiteral("a2"));
}

TEST(MsgHolder, EditingByIndexAndIdWithRangeFailures) {
    Tx60MsgHolder holder(QStringLiteral("H"));
    holder.Add(9, QStringLiteral("a9"), QStringLiteral("e9"));
    holder.Add(2, QStringLiteral("a2"), QStringLiteral("e2"));
    EXPECT_EQ(holder.GetIndex(2), 1);  // added items keep their order
    // An absent id gives -1, which Replace refuses below as out of range, so an unchecked result
    // cannot change the wrong item.
    EXPECT_EQ(holder.GetIndex(5), -1);

    // Two items make 0 and 1 valid, so 2 is the first index past the end.
    EXPECT_EQ(holder.GetItemRec(2).error(),
              QStringLiteral("H.GetItemRec\nIndex (2) out of range."));
    EXPECT_EQ(holder.Replace(-1, {}).error(),
              QStringLiteral("H.Replace\nIndex (-1) out of range."));
    EXPECT_FALSE(holder.DeleteAt(2).ok());

    // Replace overwrites the whole item, id included: 9 becomes 10, which is why Delete(10) finds
    // it below.
    ASSERT_TRUE(holder.Replace(0, MsgItem{10, QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(holder.GetItemRec(0).value(),
              (MsgItem{10, QStringLiteral("x"), QStringLiteral("y")}));
    // An unknown id removes nothing, so the count of 1 is the work of Delete(10) alone.
    holder.Delete(77);
    holder.Delete(10);
    EXPECT_EQ(holder.GetCount(), 1);
    ASSERT_TRUE(holder.DeleteAt(0));
    EXPECT_EQ(holder.GetCount(), 0);
}

TEST(MsgHolder, FileRoundTripJoinsTheLinesOfAText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("msgs.txt"));

    Tx60MsgHolder holder(QStringLiteral("Sql"));
    holder.Add(7, QStringLiteral("فاتورة"), QStringLiteral("Select *\nFrom Invoices"));
    holder.Add(2, QString(), QStringLiteral("it's"));
    ASSERT_TRUE(holder.SaveToFile(path));
    // The file holds the count, then for each item its id, the Arabic text, an end mark, the
    // English text and another end mark. An empty text still takes one empty line. Items are
    // written in the order they were added, 7 before 2.
    EXPECT_EQ(readBytes(path), QStringLiteral("2\n7\nفاتورة\n{$END$}\nSelect *\nFrom Invoices\n"
                                              "{$END$}\n2\n\n{$END$}\nit's\n{$END$}\n")
                                   .toUtf8());

    Tx60MsgHolder loaded(QStringLiteral("Sql"));
    // Item 99 must disappear, since loading replaces the items and does not add to them.
    loaded.Add(99, QStringLiteral("old"), QStringLiteral("old"));
    ASSERT_TRUE(loaded.LoadFromFile(path));
    // Lines of a text are joined with nothing between them, so the line break after the star is
    // lost and "Select *From Invoices" comes back. The items are now sorted by id.
    EXPECT_EQ(
        loaded.items(),
        (QList<MsgItem>{{2, QString(), QStringLiteral("it's")},
                        {7, QStringLiteral("فاتورة"), QStringLiteral("Select *From Invoices")}}));
}

TEST(MsgHolder, ReadsFilesWrittenWithCrLfAndAByteOrderMark) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("crlf.txt"));
    // The byte order mark needs a literal of its own: a hex escape takes in every hex digit after
    // it, so \xBF followed directly by the count 1 would be read as one oversized number.
    writeBytes(path,
               "\xEF\xBB\xBF"
               "1\r\n4\r\nab\r\ncd\r\n{$END$}\r\nef\r\n{$END$}\r\n");
    Tx60MsgHolder holder(QStringLiteral("H"));
    ASSERT_TRUE(holder.LoadFromFile(path));
    // The carriage returns must go together with the line feeds, or they would stay inside the
    // joined text abcd.
    EXPECT_EQ(holder.items(), (QList<MsgItem>{{4, QStringLiteral("abcd"), QStringLiteral("ef")}}));
}

TEST(MsgHolder, EmptyHolderSavesAnEmptyFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("empty.txt"));
    Tx60MsgHolder holder(QStringLiteral("H"));
    ASSERT_TRUE(holder.SaveToFile(path));
    // No items means no bytes at all, not a line with the count 0.
    EXPECT_EQ(readBytes(path), QByteArray());
    holder.Add(1, QStringLiteral("a"), QStringLiteral("e"));
    // An empty file is therefore valid input, and it clears the item added just before.
    ASSERT_TRUE(holder.LoadFromFile(path));
    EXPECT_EQ(holder.GetCount(), 0);
}

TEST(MsgHolder, LoadFailuresNameTheHolderAndKeepItsItems) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        const char* content;  // nullptr: the file does not exist
        const char* error;
    } cases[] = {
        {"missing file", nullptr, "Msgs.LoadFromFile\nFile not found."},
        {"bad count", "two\n", "Msgs.LoadFromFile\nline 1: invalid item count 'two'"},
        {"bad id", "1\nx\na\n{$END$}\ne\n{$END$}\n", "Msgs.LoadFromFile\nline 2: invalid item id"},
        {"unclosed text", "1\n5\na\n{$END$}\ne\n",
         "Msgs.LoadFromFile\nline 2: item 5 is not closed"},
        {"fewer items", "2\n5\na\n{$END$}\ne\n{$END$}\n",
         "Msgs.LoadFromFile\nline 7: the file ends before item 2 of 2"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        if (c.content) writeBytes(path, c.content);
        Tx60MsgHolder holder(QStringLiteral("Msgs"));
        holder.Add(1, QStringLiteral("a"), QStringLiteral("e"));
        const Status s = holder.LoadFromFile(path);
        ASSERT_FALSE(s.ok()) << c.name;
        // Only the start is compared, which leaves room for further detail after it.
        EXPECT_TRUE(s.error().startsWith(QString::fromUtf8(c.error)))
            << c.name << ": " << s.error().toStdString();
        // The item added before the load is still there, even when the failure came after a
        // complete item had been read.
        EXPECT_EQ(holder.GetCount(), 1) << c.name;
    }
}

TEST(MsgHolder, SaveFailureNamesTheHolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Tx60MsgHolder holder(QStringLiteral("Msgs"));
    holder.Add(1, QStringLiteral("a"), QStringLiteral("e"));
    // The parent folders do not exist, and saving must report that instead of creating them.
    const Status s = holder.SaveToFile(dir.filePath(QStringLiteral("no/such/dir/f.txt")));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().startsWith(QStringLiteral("Msgs.SaveToFile\n")))
        << s.error().toStdString();
}

TEST(MsgHolder, PersistedFormSortsAndRoundTrips) {
    Tx60MsgHolder holder(QStringLiteral("H"));
    // The items arrive as 8, 1, 4 and are sorted on reading. Empty texts stand on either side, and
    // the doubled quote is read as one: a'1.
    ASSERT_TRUE(holder.readItems(QStringLiteral("(3 8 '' 'e8' 1 'a''1' '' 4 'أ' 'b')")));
    EXPECT_EQ(holder.GetIndex(1), 0);
    EXPECT_EQ(holder.GetIndex(8), 2);
    const QString form = holder.writeItems();
    EXPECT_EQ(form, QStringLiteral("(3 1 'a''1' '' 4 'أ' 'b' 8 '' 'e8')"));
    // The copy has another name but gets equal items, because the name is not part of the
    // persisted form.
    Tx60MsgHolder copy(QStringLiteral("C"));
    ASSERT_TRUE(copy.readItems(form));
    EXPECT_EQ(copy.items(), holder.items());
    EXPECT_EQ(Tx60MsgHolder().writeItems(), QStringLiteral("(0)"));
}

}  // namespace
}  // namespace quorvane
