# Writes OUT: one C++ function per seed CSV file returning its bytes.
set(content "// Generated from data/seed/*.csv; do not edit.\n#include <QByteArray>\nnamespace quorvane::seed_detail {\n")
foreach(name table_01 list_names lists)
    file(READ ${SEED_DIR}/${name}.csv text)
    string(APPEND content "QByteArray ${name}Csv() {\n    static const char kText[] = R\"QVSEED(${text})QVSEED\";\n    return QByteArray::fromRawData(kText, sizeof(kText) - 1);\n}\n")
endforeach()
string(APPEND content "}  // namespace quorvane::seed_detail\n")
file(WRITE ${OUT} "${content}")
