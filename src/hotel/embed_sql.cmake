# Writes OUT: one C++ function per hotel SQL script returning its bytes
# (data/hotel/hotel_tables.sql -> hotelTablesSql(), data/hotel/hotel_demo.sql -> hotelDemoSql()).
set(content "// Generated from data/hotel/*.sql; do not edit.\n#include <QByteArray>\nnamespace quorvane::hotel_detail {\n")
foreach(entry hotelTablesSql:${SQL_DIR}/hotel_tables.sql hotelDemoSql:${SQL_DIR}/hotel_demo.sql)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    file(READ ${path} text)
    string(APPEND content "QByteArray ${name}() {\n    static const char kText[] = R\"QVHOTEL(${text})QVHOTEL\";\n    return QByteArray::fromRawData(kText, sizeof(kText) - 1);\n}\n")
endforeach()
string(APPEND content "}  // namespace quorvane::hotel_detail\n")
file(WRITE ${OUT} "${content}")
