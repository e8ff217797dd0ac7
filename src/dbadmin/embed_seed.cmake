# Writes OUT: one C++ function per embedded text file returning its bytes: the seed CSV files
# (data/seed/NAME.csv -> NAMECsv()) and the SQL scripts (src/dbadmin/sql/NAME.sql -> NAMESql()).
set(content "// Generated from data/seed/*.csv and src/dbadmin/sql/*.sql; do not edit.\n#include <QByteArray>\nnamespace quorvane::seed_detail {\n")
foreach(entry table_01:${SEED_DIR}/table_01.csv:Csv list_names:${SEED_DIR}/list_names.csv:Csv
        lists:${SEED_DIR}/lists.csv:Csv tables:${SQL_DIR}/tables.sql:Sql)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    list(GET parts 2 suffix)
    file(READ ${path} text)
    string(APPEND content "QByteArray ${name}${suffix}() {\n    static const char kText[] = R\"QVSEED(${text})QVSEED\";\n    return QByteArray::fromRawData(kText, sizeof(kText) - 1);\n}\n")
endforeach()
string(APPEND content "}  // namespace quorvane::seed_detail\n")
file(WRITE ${OUT} "${content}")
