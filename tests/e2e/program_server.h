// Pieces every end-to-end test program needs beside its server: the program's one server and
// the password file the command-line programs read.
#pragma once

#include "server_process.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace quorvane {

// The one SQLite server of a test program, created and started at its first use (a failure is
// a test failure) and stopped when the program ends.
inline ServerProcess& programServer(const QString& adminPassword) {
    static std::unique_ptr<ServerProcess> s = [&] {
        auto p = std::make_unique<ServerProcess>(SqlBackend::SQLite);
        Status st = p->create(adminPassword);
        if (st) st = p->start();
        if (!st) ADD_FAILURE() << st.error().toStdString();
        return p;
    }();
    return *s;
}

// A password in a file of its own, readable by its owner only, as the command-line programs
// take it.
inline void writePasswordFile(const QString& path, const QString& password) {
    QFile pw(path);
    EXPECT_TRUE(pw.open(QIODevice::WriteOnly)) << path.toStdString();
    pw.write(password.toUtf8() + '\n');
    pw.close();
    pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace quorvane
