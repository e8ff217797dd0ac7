// The CSV reader.
#include "common/csv.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(Csv, ReadsQuotedFieldsAndLineEnds) {
    // The leading bytes are a UTF-8 byte order mark, which must not end up in the first header
    // field.
    const QByteArray text =
        "\xEF\xBB\xBF"
        "a,b,c\r\n1,\"x, \"\"y\"\"\",\r\n\n2,\"multi\nline\",z\n3,,";
    const Result<QList<CsvRow>> rows = parseCsv(text);
    ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
    ASSERT_EQ(rows->size(), 4);
    EXPECT_EQ(rows->at(1).fields, (QStringList{"1", "x, \"y\"", ""}));
    EXPECT_EQ(rows->at(2).fields, (QStringList{"2", "multi\nline", "z"}));
    // Lines are counted in the text, not in records: the skipped blank line is 3, this record
    // starts on 4 and its quoted line break uses 5, so the next one is on 6.
    EXPECT_EQ(rows->at(2).line, 4);
    EXPECT_EQ(rows->at(3).line, 6);
    EXPECT_EQ(rows->at(3).fields, (QStringList{"3", "", ""}));
}

TEST(Csv, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"a,b\n1,\"open\n", "line 2"},
        {"a,b\n1,\"x\"y\n", "line 2"},
        {"a,b\n1,2\n3\n", "line 3: expected 2 fields"},
        {"x,b\n", "line 1: expected the header"},
        {"", "line 1: missing header"},
    };
    // The header "a,b" is accepted for "A", so case is ignored. An unclosed quote is reported
    // where its record starts.
    for (const auto& c : cases) {
        const Result<QList<CsvRow>> r = parseCsvWithHeader(c.text, {"A", "b"});
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_TRUE(r.error().contains(QLatin1String(c.error))) << r.error().toStdString();
    }
}

}  // namespace
}  // namespace quorvane
